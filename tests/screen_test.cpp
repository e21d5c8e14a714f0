// SPDX-License-Identifier: MIT
// The screen service: text output that never wraps, the current colours, clearing, keys.
#include <gtest/gtest.h>

#include <string>

#include "ui/Screen.h"
#include "ui/ScriptedKeys.h"

namespace tp {
namespace {

using ui::Cell;
using ui::Colour;

// Checks text output, clearing and key reading on a screen built afresh for each test, with a
// scripted key source and a speaker that counts. The tests place the cursor, write, then read
// cells back through RowText and At, whose rows and columns count from 1. The key source and
// speaker are declared first because the screen is constructed from them and members are built in
// declaration order.
class ScreenTest : public ::testing::Test {
 protected:
  ui::ScriptedKeys keys;
  ui::CountingSpeaker speaker;
  ui::Screen screen{keys, speaker};
};

TEST_F(ScreenTest, PrintTextWritesInTheCurrentColoursAndLeavesTheCursorAfterIt) {
  screen.Locate(3, 5);
  screen.SetColour(31, 3);
  screen.PrintText("ab");
  EXPECT_EQ(screen.CursorRow(), 3);
  EXPECT_EQ(screen.CursorColumn(), 7);
  screen.PrintText("c", ui::kLineEnd);  // the colours stay until the next SetColour
  EXPECT_EQ(screen.RowText(3, 5, 7), "abc");
  EXPECT_EQ(screen.At(3, 7).colour, (Colour{31, 3}));
  EXPECT_EQ(screen.At(3, 8), Cell{});
  EXPECT_EQ(screen.CursorRow(), 4);
  EXPECT_EQ(screen.CursorColumn(), 1);
}

TEST_F(ScreenTest, PrintTextIsCutAtColumn80AndNeverScrolls) {
  const ui::Screen before = screen;
  screen.Locate(25, 75);
  // Columns 75 to 80 hold six characters, so the other 14 are dropped, and the line end moves past
  // row 25 without scrolling.
  screen.PrintText(std::string(20, 'x'), ui::kLineEnd);  // from a file: longer than its row
  EXPECT_EQ(screen.RowText(25, 75, 80), "xxxxxx");
  for (int r = 1; r <= 24; ++r) EXPECT_EQ(screen.RowText(r), before.RowText(r)) << r;
  screen.PrintText("below the last row");  // nothing is written, nothing moves
  for (int r = 1; r <= 24; ++r) EXPECT_EQ(screen.RowText(r), before.RowText(r)) << r;

  screen.Locate(1, 80);
  screen.PrintText("yz");
  // The y filled column 80 and the z was dropped; a further write must stay off row 2 too.
  screen.PrintText("w");
  EXPECT_EQ(screen.RowText(1, 79, 80), " y");
  EXPECT_EQ(screen.RowText(2), before.RowText(2));
}

TEST_F(ScreenTest, ClearScreenFillsEveryRowInTheCurrentColours) {
  screen.Locate(10, 10);
  screen.PrintText("text");
  screen.SetColour(0, 0);
  screen.ClearScreen();
  for (int r = 1; r <= ui::kRows; ++r) {
    for (int c = 1; c <= ui::kColumns; ++c) ASSERT_EQ(screen.At(r, c), (Cell{' ', {0, 0}}));
  }
  EXPECT_EQ(screen.CursorRow(), 1);
  EXPECT_EQ(screen.CursorColumn(), 1);
}

TEST_F(ScreenTest, ReadKeyNeverWaitsAndWaitKeyTakesExactlyOneKey) {
  EXPECT_EQ(screen.ReadKey(), "");
  keys.Add({ui::keys::kF1, "5"});
  const ui::Key f1 = screen.WaitKey();
  // F1 arrives as one key of two characters, so the size is asserted before either is indexed.
  ASSERT_EQ(f1.size(), 2u);
  EXPECT_EQ(f1[0], '\0');
  EXPECT_EQ(f1[1], ';');
  EXPECT_EQ(screen.ReadKey(), "5");
  EXPECT_EQ(screen.ReadKey(), "");
  keys.Idle(3).Add("k");  // a key that arrives late
  EXPECT_EQ(screen.WaitKey(), "k");
  EXPECT_TRUE(keys.Exhausted());
}

}  // namespace
}  // namespace tp
