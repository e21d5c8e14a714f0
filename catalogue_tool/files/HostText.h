// SPDX-License-Identifier: MIT
// Texts between the host (UTF-8 file names and listings) and the records (code page 437).
#pragma once

#include <string>
#include <string_view>

namespace tp::catalogue_tool {

struct Cp437Text {
  std::string bytes;       // one code-page-437 byte per character
  bool all_mapped = true;  // false when a character had no glyph (or the UTF-8 was broken)
};

// UTF-8 text as code-page-437 bytes; a character without a glyph becomes "?".
Cp437Text Utf8ToCp437(std::string_view utf8);

// A file or disk name as code-page-437 bytes: as Utf8ToCp437, and what would be a byte below
// 0x20 (FAT forbids them in names: damage or a hostile image put them there) a "?" too.
Cp437Text NameToCp437(std::string_view utf8);

// ASCII letters in upper case, as DOS shows file names; other bytes unchanged.
std::string AsciiUpper(std::string_view text);

// The text cut to width bytes, or filled with blanks up to it.
std::string FitField(std::string_view text, std::size_t width);

}  // namespace tp::catalogue_tool
