// SPDX-License-Identifier: MIT
#include "ui/Cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tp::ui {
namespace {

// The index is the byte itself, so the order of the table's entries is the mapping.
constexpr std::array<char32_t, 256> kGlyphs = {
#include "ui/Cp437Table.inc"
};

// Code points in ascending order with their bytes, for the way back.
std::array<std::pair<char32_t, std::uint8_t>, 256> SortedGlyphs() {
  std::array<std::pair<char32_t, std::uint8_t>, 256> sorted{};
  for (std::size_t b = 0; b < 256; ++b) sorted[b] = {kGlyphs[b], static_cast<std::uint8_t>(b)};
  // Pairs compare by code point and then by byte, so if two bytes shared a glyph, the lower byte
  // would come first.
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

}  // namespace

char32_t Cp437ToUnicode(std::uint8_t b) {
  return kGlyphs[b];
}

std::optional<std::uint8_t> UnicodeToCp437(char32_t c) {
  // Answering printable ASCII here also keeps a space at byte 32, although byte 0 shows as a blank
  // too.
  if (c >= 0x20 && c < 0x7F) return static_cast<std::uint8_t>(c);
  static const auto sorted = SortedGlyphs();
  // Paired with byte 0, the lowest possible, the search lands on the first entry for c, or on the
  // next higher code point when c is absent, which the test below catches.
  auto it = std::lower_bound(sorted.begin(), sorted.end(), std::pair<char32_t, std::uint8_t>{c, 0});
  if (it == sorted.end() || it->first != c) return std::nullopt;
  return it->second;
}

void AppendUtf8(std::string& out, char32_t c) {
  const auto u = static_cast<std::uint32_t>(c);
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    // The first byte carries the top four bits and the other two carry six each: U+2551 becomes E2
    // 95 91.
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (u >> 18));
    out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  // The cast comes first because char may be signed, and a byte such as 0xC9 would otherwise reach
  // the table as a negative number.
  for (char ch : bytes) AppendUtf8(out, Cp437ToUnicode(static_cast<std::uint8_t>(ch)));
  return out;
}

std::string HighBytesToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  for (const char ch : bytes) {
    const auto byte = static_cast<std::uint8_t>(ch);
    // Control bytes such as a line feed stay as they are here, where Cp437ToUtf8 would replace
    // them with their glyphs.
    if (byte < 0x80) {
      out += ch;
    } else {
      AppendUtf8(out, Cp437ToUnicode(byte));
    }
  }
  return out;
}

}  // namespace tp::ui
