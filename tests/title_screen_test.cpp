// SPDX-License-Identifier: MIT
// The title screen and the windows drawn over it, cell for cell.
#include <gtest/gtest.h>

#include <string>

#include "support/ScreenText.h"
#include "ui/Furniture.h"
#include "ui/ScriptedKeys.h"

namespace tp {
namespace {

using ui::Colour;

// The medium shade block, 0xB1 in code page 437.
constexpr unsigned char kPattern = 177;

// Rows and columns count from 1, and both from and to belong to the span, so {2, 79, 80, ...}
// covers two cells.
struct Span {
  int row, from, to;
  std::string chars;  // one char for all cells, or exactly to - from + 1 chars
  Colour colour;
};

// The image as the row table lays it out: background pattern, banner frame and shadow, menu
// box and shadow. The banner letters and credits (columns 4-77 of rows 3-7) are checked apart.
std::vector<Span> ExpectedImage() {
  const std::string p(1, static_cast<char>(kPattern));
  // Foreground first, then background: fr is bright cyan on blue, and sh is the light grey on
  // black that shadows are drawn in.
  const Colour bg{15, 0}, sh{7, 0}, fr{11, 1};
  std::vector<Span> s;
  s.push_back({1, 1, 80, p, bg});
  s.push_back({2, 1, 1, p, bg});
  s.push_back({2, 2, 2, "\xC9", fr});
  s.push_back({2, 3, 77, "\xCD", fr});
  s.push_back({2, 78, 78, "\xBB", fr});
  s.push_back({2, 79, 80, p, bg});
  // The frame stands in columns 2 and 78 with a shadow one column wide at 79. That shadow starts a
  // row below the frame's top edge, so row 2 still has plain pattern there.
  for (int r = 3; r <= 7; ++r) {
    s.push_back({r, 1, 1, p, bg});
    s.push_back({r, 2, 2, "\xBA", fr});
    s.push_back({r, 78, 78, "\xBA", fr});
    s.push_back({r, 79, 79, p, sh});
    s.push_back({r, 80, 80, p, bg});
  }
  s.push_back({8, 1, 1, p, bg});
  s.push_back({8, 2, 2, "\xC8", fr});
  s.push_back({8, 3, 77, "\xCD", fr});
  s.push_back({8, 78, 78, "\xBC", fr});
  s.push_back({8, 79, 79, p, sh});
  s.push_back({8, 80, 80, p, bg});
  s.push_back({9, 1, 2, p, bg});
  // The lower shadow covers columns 3 to 79, the frame's 2 to 78 moved one to the right.
  s.push_back({9, 3, 79, p, sh});
  s.push_back({9, 80, 80, p, bg});
  s.push_back({10, 1, 80, p, bg});
  s.push_back({11, 1, 22, p, bg});
  s.push_back({11, 23, 23, "\xC9", fr});
  s.push_back({11, 24, 56, "\xCD", fr});
  s.push_back({11, 57, 57, "\xBB", fr});
  s.push_back({11, 58, 80, p, bg});
  // Only the cells outside the menu box, which spans columns 23 to 57, are set here; its borders
  // and contents follow row by row.
  for (int r = 12; r <= 21; ++r) {
    s.push_back({r, 1, 22, p, bg});
    s.push_back({r, 58, 58, p, sh});
    s.push_back({r, 59, 80, p, bg});
  }
  // Rows 13 and 19 are missing because their sides are the tee pieces of the dividing lines below.
  for (int r : {12, 14, 15, 16, 17, 18, 20}) {
    s.push_back({r, 23, 23, "\xBA", fr});
    s.push_back({r, 57, 57, "\xBA", fr});
  }
  s.push_back({12, 24, 56, " ", fr});
  for (int r : {13, 19}) {
    s.push_back({r, 23, 23, "\xC7", fr});
    s.push_back({r, 24, 56, "\xC4", fr});
    s.push_back({r, 57, 57, "\xB6", fr});
  }
  // Slot 1 falls on row 14 and slot 5 on row 18, filling the space between the two dividers.
  for (int slot = 1; slot <= 5; ++slot) {
    const int r = 13 + slot;
    s.push_back({r, 24, 27, " ", fr});
    s.push_back({r, 28, 30, std::string{'[', static_cast<char>('0' + slot), ']'}, fr});
    s.push_back({r, 31, 56, " ", fr});
  }
  s.push_back({20, 24, 31, " ", fr});
  s.push_back({20, 32, 37, "Press ", {15, 1}});
  s.push_back({20, 38, 40, "F1 ", {14, 1}});
  s.push_back({20, 41, 48, "For Help", {15, 1}});
  // The blanks after the help text keep its white foreground, while those before it have the
  // frame's cyan. Nothing on screen shows the difference, but the colour comparison does.
  s.push_back({20, 49, 56, " ", {15, 1}});
  s.push_back({21, 23, 23, "\xC8", fr});
  s.push_back({21, 24, 56, "\xCD", fr});
  s.push_back({21, 57, 57, "\xBC", fr});
  s.push_back({22, 1, 23, p, bg});
  // As under the banner, the shadow is the box's 23 to 57 moved one column right.
  s.push_back({22, 24, 58, p, sh});
  s.push_back({22, 59, 80, p, bg});
  s.push_back({23, 1, 80, p, bg});
  return s;
}

void ExpectSpan(const ui::Screen& screen, const Span& span) {
  for (int c = span.from; c <= span.to; ++c) {
    const auto i = static_cast<std::size_t>(c - span.from);
    // A longer string is read cell by cell, so it must have exactly one character for each column;
    // a shorter one would be read past its end.
    const char want = span.chars.size() == 1 ? span.chars[0] : span.chars[i];
    const ui::Cell& cell = screen.At(span.row, c);
    // The cast matters for the frame characters above 127, which are negative where char is
    // signed.
    EXPECT_EQ(cell.ch, static_cast<unsigned char>(want)) << "row " << span.row << ", column " << c;
    EXPECT_EQ(cell.colour, span.colour) << "row " << span.row << ", column " << c;
  }
}

class TitleScreenTest : public ::testing::Test {
 protected:
  ui::ScriptedKeys keys;
  ui::CountingSpeaker speaker;
  // Declared last because it is built from keys and speaker, and members are constructed in the
  // order they are declared.
  ui::Screen screen{keys, speaker};
};

TEST_F(TitleScreenTest, ImageFollowsTheRowTable) {
  // A colour found nowhere in the title image fills the screen first, so that cells the drawing
  // leaves alone can be recognised.
  screen.SetColour(3, 5);
  screen.ClearScreen();
  ui::DrawTitleScreen(screen);
  for (const Span& span : ExpectedImage()) ExpectSpan(screen, span);
  // Rows 24 and 25 are left as they were.
  for (int r = 24; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) EXPECT_EQ(screen.At(r, c), (ui::Cell{' ', {3, 5}}));
  }
}

TEST_F(TitleScreenTest, BannerAndCreditsFillTheirColumns) {
  ui::DrawTitleScreen(screen);
  struct Row {
    int row, banner_from, banner_to, credit_from;
    Colour credit_colour;
  };
  // Each row's credit starts in the column after its banner part ends, so every cell up to 77 has
  // its colour checked. Row 6 is the one whose banner part already starts in column 3.
  const Row rows[] = {{3, 4, 62, 63, {14, 1}},
                      {4, 4, 64, 65, {15, 1}},
                      {5, 4, 62, 63, {15, 1}},
                      {6, 3, 67, 68, {15, 1}},
                      {7, 4, 65, 66, {15, 1}}};
  for (const Row& r : rows) {
    EXPECT_EQ(screen.At(r.row, 3).ch, ' ');
    // Only the background is checked for this margin, since a blank does not show its foreground.
    EXPECT_EQ(screen.At(r.row, 3).colour.bg, 1);
    for (int c = r.banner_from; c <= r.banner_to; ++c) {
      const ui::Cell& cell = screen.At(r.row, c);
      // 178 is the dark shade block of code page 437, the only visible character the lettering
      // uses.
      EXPECT_TRUE(cell.ch == 178 || cell.ch == ' ') << r.row << "," << c;
      EXPECT_EQ(cell.colour, (Colour{12, 1})) << r.row << "," << c;
    }
    for (int c = r.credit_from; c <= 77; ++c) {
      EXPECT_EQ(screen.At(r.row, c).colour, r.credit_colour) << r.row << "," << c;
    }
  }
  EXPECT_EQ(screen.RowText(3, 63, 77), " Ver 1.1 4/91  ");
  EXPECT_EQ(screen.RowText(4, 65, 77), "Written By   ");
  EXPECT_EQ(screen.RowText(6, 68, 77), "And       ");
  int blocks = 0;
  for (int r = 3; r <= 7; ++r) {
    // Each comparison adds 0 or 1. The area is 65 columns by 5 rows, 325 cells, and reaches to
    // column 67, where the widest banner row ends.
    for (int c = 3; c <= 67; ++c) blocks += screen.At(r, c).ch == 178;
  }
  EXPECT_GT(blocks, 100);  // the name is drawn, not left blank
}

TEST_F(TitleScreenTest, ClearMenuBoxAloneLeavesTheEmptyBox) {
  ui::DrawTitleScreen(screen);
  // Copying the screen takes a snapshot of all its cells for the comparison at the end.
  const ui::Screen title = screen;
  ui::ShowMenuItems(screen, ui::MenuId::kSwapShopMenu);
  // Green is no background of the title, so any window cell left behind would count as a
  // difference.
  screen.SetColour(11, 2);
  ui::DrawDialogWindow(screen);
  // The dialog and its shadow cover columns 15 to 68, wider than the menu box, so this call has to
  // bring back the pattern and the shadow beside the box as well.
  ui::ClearMenuBox(screen);
  EXPECT_EQ(test::DifferingCells(screen, title), "");
  // The slot numbers belong to the empty box; only the menu's items are removed.
  EXPECT_EQ(screen.RowText(14, 28, 30), "[1]");
  EXPECT_EQ(screen.RowText(18, 28, 30), "[5]");
  EXPECT_EQ(screen.RowText(20, 32, 48), "Press F1 For Help");
}

TEST_F(TitleScreenTest, DialogWindowAndItsShadow) {
  ui::DrawTitleScreen(screen);
  // The window is drawn in the colour set beforehand, so the colour must be chosen before the
  // call.
  screen.SetColour(11, 6);
  ui::DrawDialogWindow(screen);
  const Colour win{11, 6}, sh{7, 0};
  const std::string p(1, static_cast<char>(kPattern));
  // The top edge has a gap of 11 blanks in columns 36 to 46. The shadow is two columns wide and
  // recolours cells without changing their characters, so the help line stays readable in row 20.
  // The cell at column 58 was already in shadow and darkens further, from {7, 0} to {8, 0}.
  const std::vector<Span> spans = {
      {12, 15, 15, "\xC9", win},
      {12, 16, 34, "\xCD", win},
      {12, 35, 35, "\xB5", win},
      {12, 36, 46, " ", win},
      {12, 47, 47, "\xC6", win},
      {12, 48, 65, "\xCD", win},
      {12, 66, 66, "\xBB", win},
      {13, 15, 15, "\xBA", win},
      {13, 16, 65, " ", win},
      {18, 66, 66, "\xBA", win},
      {19, 15, 15, "\xC8", win},
      {19, 16, 65, "\xCD", win},
      {19, 66, 66, "\xBC", win},
      {13, 67, 68, p, sh},
      {19, 67, 68, p, sh},
      {20, 17, 22, p, sh},
      {20, 23, 23, "\xBA", sh},
      {20, 24, 31, " ", sh},
      {20, 32, 48, "Press F1 For Help", sh},
      {20, 49, 56, " ", sh},
      {20, 57, 57, "\xBA", sh},
      {20, 58, 58, p, {8, 0}},
      {20, 59, 68, p, sh},
  };
  for (const Span& span : spans) ExpectSpan(screen, span);
  // Outside the window and its shadow nothing changed.
  ui::Screen title = screen;
  // Redrawing the title over a copy gives the image to compare with. The two cells tested lie just
  // right of the window's top edge and just left of its lower shadow.
  ui::DrawTitleScreen(title);
  EXPECT_EQ(screen.At(12, 67), title.At(12, 67));
  EXPECT_EQ(screen.At(20, 16), title.At(20, 16));
}

TEST_F(TitleScreenTest, HelpFrameAndItsShadow) {
  ui::DrawTitleScreen(screen);
  const ui::Screen title = screen;
  screen.SetColour(15, 4);
  ui::DrawHelpFrame(screen);
  const Colour fr{15, 4}, sh{7, 0};
  const std::string p(1, static_cast<char>(kPattern));
  // The shadow again keeps the characters beneath it and darkens cells already in shadow to {8,
  // 0}, as in row 9. Two places differ: the cell at row 6, column 73 is black on black, and
  // columns 7 and 8 of row 19 keep the pattern's own {15, 0}.
  const std::vector<Span> spans = {
      {5, 7, 7, "\xC9", fr},
      {5, 8, 71, "\xCD", fr},
      {5, 72, 72, "\xBB", fr},
      {6, 7, 7, "\xBA", fr},
      {6, 8, 71, " ", fr},
      {17, 72, 72, "\xBA", fr},
      {18, 7, 7, "\xC8", fr},
      {18, 8, 71, "\xCD", fr},
      {18, 72, 72, "\xBC", fr},
      {6, 73, 73, " ", {0, 0}},
      {7, 73, 73, std::string(1, static_cast<char>(title.At(7, 73).ch)), sh},
      {8, 73, 73, "\xCD", sh},
      {9, 73, 74, p, {8, 0}},
      {10, 73, 74, p, sh},
      {18, 73, 74, p, sh},
      {19, 7, 8, p, {15, 0}},
      {19, 9, 22, p, sh},
      {19, 23, 23, "\xC7", sh},
      {19, 24, 56, "\xC4", sh},
      {19, 57, 57, "\xB6", sh},
      {19, 58, 58, p, {8, 0}},
      {19, 59, 74, p, sh},
  };
  for (const Span& span : spans) ExpectSpan(screen, span);
  // Beside the banner the shadow is only one column wide; column 74 joins it from row 9 on.
  for (int r = 6; r <= 8; ++r) EXPECT_EQ(screen.At(r, 74), title.At(r, 74)) << r;
  // Drawing the main board must remove the whole help frame, shadow included, without a separate
  // clearing step.
  ui::DrawMainBoard(screen);
  EXPECT_EQ(test::DifferingCells(screen, title), "");
}

TEST_F(TitleScreenTest, ListHeadings) {
  screen.SetColour(8, 3);
  ui::DrawListHeadings(screen);
  EXPECT_EQ(screen.RowText(6, 10, 69),
            "File Name      Discription                        Disk Name ");
  // 12 + 3 + 30 + 5 + 11 is 61 characters, columns 10 to 70. The dashes are as long as a
  // catalogue's file name, description and disk name fields.
  EXPECT_EQ(screen.RowText(7, 10, 70),
            std::string(12, '-') + "   " + std::string(30, '-') + "     " + std::string(11, '-'));
  EXPECT_EQ(screen.At(6, 25).colour, (Colour{8, 3}));
  // The prompt's 64 characters fill the help frame's inside width exactly, on the last row above
  // its lower edge.
  EXPECT_EQ(screen.RowText(17, 8, 71),
            "Use Pg Up/Dn Home End And Arrow Keys To View - Press ESC To Exit");
  // The prompt takes the background of the current colour but sets its own white foreground, where
  // the headings use the colour unchanged.
  EXPECT_EQ(screen.At(17, 8).colour, (Colour{15, 3}));
}

}  // namespace
}  // namespace tp
