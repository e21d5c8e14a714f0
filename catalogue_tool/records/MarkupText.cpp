// SPDX-License-Identifier: MIT
#include "catalogue_tool/records/MarkupText.h"

namespace tp::catalogue_tool {

// Copies the text byte by byte, putting references or U+FFFD in place of what markup cannot hold.
// Bytes from 0x80 up pass unchanged, so multi-byte UTF-8 stays whole; the unsigned cast keeps them
// from counting as controls.
std::string MarkupEscaped(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (const char c : utf8) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') {
          out += "\xEF\xBF\xBD";
        } else {
          out += c;
        }
    }
  }
  return out;
}

}  // namespace tp::catalogue_tool
