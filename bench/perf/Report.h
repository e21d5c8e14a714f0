// SPDX-License-Identifier: MIT
// The benchmark's results as tables: printed to the terminal and written as Markdown.
#pragma once

#include <string>
#include <vector>

namespace tp::bench {

// One table: a title, its column headings and its rows of cell texts.
struct Table {
  std::string title;
  std::vector<std::string> headings;
  std::vector<std::vector<std::string>> rows;
  std::string note;  // a paragraph under the table
};

// A Markdown table (GitHub style), the title as a heading of level 3.
std::string ToMarkdown(const Table& table);

// Fixed-point text of a number with `decimals` decimals.
std::string Fixed(double value, int decimals);
// A ratio as "1.23x"; "-" when the base is 0.
std::string Ratio(double value, double base);
// A record count as 10^4, 3x10^3, 250.
std::string CountText(long long count);

}  // namespace tp::bench
