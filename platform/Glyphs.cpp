// SPDX-License-Identifier: MIT
#include "platform/Glyphs.h"

#include <array>
#include <cctype>
#include <string>

#include "ui/Cp437.h"

namespace tp::platform {
namespace {

// Indexed directly by the byte, so entries must stay in byte order; one left out at the end would
// be zero and show as a space.
constexpr std::array<char, 256> kAsciiGlyphs = {
#include "platform/AsciiGlyphTable.inc"
};

bool Printable(char32_t c) {
  return c >= 0x20 && !(c >= 0x7F && c <= 0x9F);
}

}  // namespace

char32_t GlyphOf(GlyphSet set, std::uint8_t b) {
  const char32_t c =
      set == GlyphSet::kUnicode ? ui::Cp437ToUnicode(b) : static_cast<char32_t>(kAsciiGlyphs[b]);
  return Printable(c) ? c : U' ';  // the tables hold none; this is the last line of defence
}

// "UTF-8" and "utf_8" both reduce to "utf8"; any other name, even an empty one, selects ASCII.
GlyphSet GlyphSetForCodeset(std::string_view codeset) {
  std::string name;
  for (char c : codeset) {
    // tolower is undefined for negative char values, hence the unsigned cast.
    if (c != '-' && c != '_')
      name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return name == "utf8" ? GlyphSet::kUnicode : GlyphSet::kAscii;
}

}  // namespace tp::platform
