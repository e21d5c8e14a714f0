// SPDX-License-Identifier: MIT
#include "Report.h"

#include <cstdio>

namespace tp::bench {

// Builds the benchmark report's texts: a whole table as Markdown, and the short number strings
// that fill its cells.
std::string ToMarkdown(const Table& table) {
  std::string out = "### " + table.title + "\n\n|";
  for (const std::string& heading : table.headings) out += " " + heading + " |";
  out += "\n|";
  // The first column keeps the default alignment for labels; the others align right for numbers.
  for (std::size_t i = 0; i < table.headings.size(); ++i) out += i == 0 ? "---|" : "--:|";
  out += "\n";
  for (const auto& row : table.rows) {
    out += "|";
    for (const std::string& cell : row) out += " " + cell + " |";
    out += "\n";
  }
  if (!table.note.empty()) out += "\n" + table.note + "\n";
  return out + "\n";
}

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// Keeps about three digits: 1.234 gives "1.23x", 12.34 "12.3x", 123.4 "123x".
std::string Ratio(double value, double base) {
  if (base <= 0) return "-";
  const double ratio = value / base;
  return Fixed(ratio, ratio < 10 ? 2 : (ratio < 100 ? 1 : 0)) + "x";
}

// Strips trailing zeros: 30000 becomes 3 with exponent 4, "3x10^4"; 1500 stops at exponent 2 and
// stays "1500".
std::string CountText(long long count) {
  int exponent = 0;
  long long rest = count;
  while (rest >= 10 && rest % 10 == 0) {
    rest /= 10;
    ++exponent;
  }
  if (exponent < 3) return std::to_string(count);
  const std::string power = "10^" + std::to_string(exponent);
  return rest == 1 ? power : std::to_string(rest) + "x" + power;
}

}  // namespace tp::bench
