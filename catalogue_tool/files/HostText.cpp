// SPDX-License-Identifier: MIT
#include "catalogue_tool/files/HostText.h"

#include <cstdint>
#include <optional>

#include "ui/Cp437.h"

namespace tp::catalogue_tool {
namespace {

// Decodes one UTF-8 sequence at text[i], advancing i; nullopt for a broken one (i moves one).
// A character in more bytes than it needs (C0 BC for "<") is broken: taken as the character,
// it would slip past whatever looks for that character in its short form.
std::optional<char32_t> NextCodePoint(std::string_view text, std::size_t& i) {
  const auto lead = static_cast<std::uint8_t>(text[i++]);
  if (lead < 0x80) return lead;
  std::size_t extra = 0;
  char32_t c = 0, least = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, c = lead & 0x1Fu, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, c = lead & 0x0Fu, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, c = lead & 0x07u, least = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() - i < extra) return std::nullopt;
  for (std::size_t k = 0; k < extra; ++k) {
    const auto b = static_cast<std::uint8_t>(text[i + k]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (b & 0x3Fu);
  }
  if (c < least) return std::nullopt;
  i += extra;
  return c;
}

}  // namespace

Cp437Text Utf8ToCp437(std::string_view utf8) {
  Cp437Text out;
  out.bytes.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    // Printable ASCII, most of any name, is the same bytes in code page 437: taken a run at once.
    const std::size_t run = i;
    while (i < utf8.size() && utf8[i] >= 0x20 && utf8[i] < 0x7f) ++i;
    out.bytes.append(utf8.substr(run, i - run));
    if (i == utf8.size()) break;
    const auto c = NextCodePoint(utf8, i);
    const auto b = c ? ui::UnicodeToCp437(*c) : std::nullopt;
    if (b) {
      out.bytes += static_cast<char>(*b);
    } else {
      out.bytes += '?';
      out.all_mapped = false;
    }
  }
  return out;
}

Cp437Text NameToCp437(std::string_view utf8) {
  Cp437Text out = Utf8ToCp437(utf8);
  for (char& c : out.bytes) {
    if (static_cast<std::uint8_t>(c) < 0x20) {
      c = '?';
      out.all_mapped = false;
    }
  }
  return out;
}

std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& ch : out) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  return out;
}

std::string FitField(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

}  // namespace tp::catalogue_tool
