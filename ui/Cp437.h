// SPDX-License-Identifier: MIT
// Code page 437: the glyph of every byte as Unicode, and back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tp::ui {

// The Unicode code point of the glyph of byte b (0 shows as a blank).
char32_t Cp437ToUnicode(std::uint8_t b);

// The byte whose glyph is code point c, if code page 437 has one. ASCII 32-126 map to themselves.
std::optional<std::uint8_t> UnicodeToCp437(char32_t c);

// UTF-8 of one code point.
void AppendUtf8(std::string& out, char32_t c);

// The whole text, each byte as the UTF-8 of its glyph.
std::string Cp437ToUtf8(std::string_view bytes);

// The text with bytes 128-255 as the UTF-8 of their glyphs and bytes 0-127 as they are (text
// for the host: a file name, a spooler's input).
std::string HighBytesToUtf8(std::string_view bytes);

}  // namespace tp::ui
