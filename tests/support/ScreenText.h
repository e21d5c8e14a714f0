// SPDX-License-Identifier: MIT
// Comparing whole screens with readable fixtures (see Screen::ToText for the format).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "ui/Screen.h"

namespace tp::test {

// Compares two screen dumps; a failure names the first cell that differs.
::testing::AssertionResult ScreenDumpsMatch(std::string_view actual, std::string_view expected);

// Compares the screen, or a dump of one, with the fixture file tests/fixtures/<name>.screen
// (support/Fixtures.h: TRADEPAL_UPDATE_FIXTURES=1 writes the file instead).
::testing::AssertionResult ScreenMatchesFixture(const ui::Screen& screen, std::string_view name);
::testing::AssertionResult ScreenMatchesFixture(std::string_view dump, std::string_view name);

// The cells that differ between two screens, as "row,col" texts (for "nothing changed").
std::string DifferingCells(const ui::Screen& a, const ui::Screen& b);

}  // namespace tp::test
