// SPDX-License-Identifier: MIT
#include "ui/NumberText.h"

#include <charconv>

namespace tp::ui {
namespace {

// The decimal digits of a whole number, into out; gives the end.
char* Digits(char* out, char* out_end, std::uint64_t value) {
  return std::to_chars(out, out_end, value).ptr;
}

}  // namespace

std::string PlainNumberText(std::int64_t value) {
  char text[24];
  text[0] = value < 0 ? '-' : ' ';
  // The magnitude as unsigned, so that the most negative value has one too.
  const std::uint64_t magnitude =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  char* end = Digits(text + 1, text + sizeof text - 1, magnitude);
  *end++ = ' ';
  return std::string(text, end);
}

std::string MegabyteFigure(std::uint64_t bytes) {
  // Hundredths of a megabyte are units of 10^4 bytes; a half unit rounds up. Done in whole
  // numbers, so 16,777,216 bytes give exactly 16.78 and no binary fraction interferes.
  const std::uint64_t hundredths = bytes / 10000 + (bytes % 10000 >= 5000 ? 1 : 0);
  constexpr std::uint64_t kFits = 1000000;  // 9999.995 and more rounds to 10000.00
  char text[32];
  char* out = text;
  if (hundredths >= kFits) *out++ = '%';
  char whole[24];
  char* whole_end = Digits(whole, whole + sizeof whole, hundredths / 100);
  const auto whole_length = static_cast<std::size_t>(whole_end - whole);
  for (std::size_t i = whole_length; i < 4; ++i) *out++ = ' ';
  for (const char* p = whole; p != whole_end; ++p) *out++ = *p;
  const std::uint64_t cents = hundredths % 100;
  *out++ = '.';
  *out++ = static_cast<char>('0' + cents / 10);
  *out++ = static_cast<char>('0' + cents % 10);
  return std::string(text, out);
}

}  // namespace tp::ui
