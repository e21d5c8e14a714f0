// Comparing whole screens with readable fixtures (see Screen::ToText for the format).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "ui/Screen.h"

namespace tp::test {

// Compares the screen with a dump; a failure names the first cell that differs.
::testing::AssertionResult ScreenMatches(const ui::Screen& screen, std::string_view expected);

// Compares the screen with the fixture file tests/fixtures/<name>.screen. With the
// environment variable TRADEPAL_UPDATE_FIXTURES=1 the file is written from the screen instead
// (review the new file by eye before committing it).
::testing::AssertionResult ScreenMatchesFixture(const ui::Screen& screen, std::string_view name);

// The cells that differ between two screens, as "row,col" texts (for "nothing changed").
std::string DifferingCells(const ui::Screen& a, const ui::Screen& b);

}  // namespace tp::test
