// SPDX-License-Identifier: MIT
#include "catalogue_tool/sources/AnsiText.h"

namespace tp::catalogue_tool {
namespace {

// WithoutEscapes copies the text byte by byte and, at each ESC, moves its index past the sequence
// without copying it.
constexpr char kEscape = '\x1b';

bool IsParameterOrIntermediate(char c) {
  return c >= 0x20 && c <= 0x3f;
}
bool IsFinal(char c) {
  return c >= 0x40 && c <= 0x7e;
}
bool IsLineEnd(char c) {
  return c == '\r' || c == '\n';
}

}  // namespace

std::string WithoutEscapes(std::string_view text) {
  if (text.find(kEscape) == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != kEscape) {
      out += text[i++];
      continue;
    }
    ++i;
    // The line end is left for the next turn to copy, so a cut-off ESC never joins two lines.
    if (i == text.size() || IsLineEnd(text[i])) continue;
    if (text[i++] != '[') continue;  // ESC and one byte: ESC 7, ESC M...
    while (i < text.size() && IsParameterOrIntermediate(text[i])) ++i;
    // So "ESC [1;33mHi" leaves "Hi".
    if (i < text.size() && IsFinal(text[i])) ++i;
  }
  return out;
}

}  // namespace tp::catalogue_tool
