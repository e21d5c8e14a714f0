// SPDX-License-Identifier: MIT
// What the terminal is sent for each code-page-437 byte: its Unicode glyph, or a plain ASCII
// stand-in on a terminal whose locale is not UTF-8. Never a control code, whatever the byte.
#pragma once

#include <cstdint>
#include <string_view>

namespace tp::platform {

enum class GlyphSet { kUnicode, kAscii };

// The character shown for byte b: a printable code point (never below 0x20, 0x7F-0x9F).
char32_t GlyphOf(GlyphSet set, std::uint8_t b);

// The glyph set for a locale's character set name (nl_langinfo(CODESET)).
GlyphSet GlyphSetForCodeset(std::string_view codeset);

}  // namespace tp::platform
