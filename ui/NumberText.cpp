#include "ui/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace tp::ui {

std::string PlainNumberText(std::int64_t value) {
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value < 0 ? -value : value);
  std::string out(value < 0 ? "-" : " ");
  out.append(digits, end);
  out += ' ';
  return out;
}

std::string PlainNumberText(double value) {
  if (std::trunc(value) == value && std::fabs(value) < 9.0e18) {
    return PlainNumberText(static_cast<std::int64_t>(value));
  }
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", std::fabs(value));
  std::string digits(text);
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  if (!digits.empty() && digits.back() == '.') digits.pop_back();
  return std::string(value < 0 ? "-" : " ") + digits + " ";
}

}  // namespace tp::ui
