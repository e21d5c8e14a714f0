// SPDX-License-Identifier: MIT
#include "support/ScreenText.h"

#include <sstream>
#include <vector>

#include "support/Fixtures.h"
#include "ui/Cp437.h"

namespace tp::test {
namespace {

// Splits at line feeds and keeps empty lines inside the text; a final line feed adds no empty line
// after it, so "a\n" gives one line.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The glyphs of one line as code points, so that columns can be compared.
std::u32string Decode(const std::string& utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    // The lead byte tells how many bytes follow, and each of those adds six bits. E2 95 90 has
    // two: 2, then 0x95, then 0x2550.
    int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    // The bound on the index keeps a sequence cut off at the end of the line from reading past it.
    for (int k = 1; k <= extra && i + static_cast<std::size_t>(k) < utf8.size(); ++k) {
      c = (c << 6) | (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3F);
    }
    out += c;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

}  // namespace

::testing::AssertionResult ScreenDumpsMatch(std::string_view actual, std::string_view expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  const auto want = Lines(expected);
  const auto got = Lines(actual);
  // Runs to the longer of the two dumps; a line that one of them lacks is compared as empty.
  for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
    const std::u32string w = i < want.size() ? Decode(want[i]) : U"";
    const std::u32string g = i < got.size() ? Decode(got[i]) : U"";
    if (w == g) continue;
    std::size_t col = 0;
    while (col < w.size() && col < g.size() && w[col] == g[col]) ++col;
    const char* layer = i < 25 ? "glyph" : i < 51 ? "foreground" : "background";
    // Index 0 is glyph row 1, index 26 foreground row 1 and index 52 background row 1. The lines
    // at 25 and 51, ahead of the colour layers, come out as row 0.
    const std::size_t row = i < 25 ? i + 1 : i < 51 ? i - 25 : i - 51;
    std::string wl = i < want.size() ? want[i] : "", gl = i < got.size() ? got[i] : "";
    return ::testing::AssertionFailure()
           << layer << " differs at row " << row << ", column " << col + 1 << "\n  expected: " << wl
           << "\n  actual:   " << gl << "\nwhole screen:\n"
           << actual;
  }
  // Reached when the texts differ but no decoded line does, for example when only one ends in a
  // line feed.
  return ::testing::AssertionFailure() << "screens differ";
}

::testing::AssertionResult ScreenMatchesFixture(const ui::Screen& screen, std::string_view name) {
  return ScreenMatchesFixture(screen.ToText(), name);
}

::testing::AssertionResult ScreenMatchesFixture(std::string_view dump, std::string_view name) {
  return MatchesFixture(dump, std::string(name) + ".screen", ScreenDumpsMatch);
}

// Rows and columns count from 1, and equal screens give an empty string, so a test can compare the
// result with "".
std::string DifferingCells(const ui::Screen& a, const ui::Screen& b) {
  std::ostringstream out;
  for (int r = 1; r <= ui::kRows; ++r) {
    for (int c = 1; c <= ui::kColumns; ++c) {
      if (!(a.At(r, c) == b.At(r, c))) out << r << "," << c << " ";
    }
  }
  return out.str();
}

}  // namespace tp::test
