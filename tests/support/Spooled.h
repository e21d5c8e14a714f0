// SPDX-License-Identifier: MIT
// What a spooler command receives of a printout whose line-printer bytes are known: each byte
// 128-255 as the UTF-8 of the glyph the screen shows for it, and a form feed after each page
// (after the empty line that closes a full page's footer, and at the end).
#pragma once

#include <string>
#include <string_view>

#include "ui/Cp437.h"

namespace tp::test {

inline std::string SpooledText(std::string_view cp437) {
  const std::string footer = std::string(36, ' ') + "Page-";
  std::string out;
  bool after_footer = false;
  for (std::size_t start = 0; start < cp437.size();) {
    const std::size_t found = cp437.find("\r\n", start);
    const std::size_t end = found == std::string_view::npos ? cp437.size() : found + 2;
    const std::string_view line = cp437.substr(start, end - start);
    out += ui::Cp437ToUtf8(line.substr(0, line.size() - (found == std::string_view::npos ? 0 : 2)));
    if (found != std::string_view::npos) out += "\r\n";
    if (after_footer && line == "\r\n") out += '\f';
    after_footer = line.starts_with(footer);
    start = end;
  }
  return out + '\f';
}

}  // namespace tp::test
