// SPDX-License-Identifier: MIT
#include "ui/TitleScreen.h"

#include <cstring>

namespace tp::ui {
namespace {

// Builds the title picture once, cell by cell, in a fixed array that callers then read through
// Image. The constructor paints from back to front: the background pattern, then the banner with
// its letters and credits, then the menu box, and beside and below both frames their shadows.
// Later writes replace earlier ones, so the order of the steps matters.
constexpr unsigned char kPattern = 177;  // ▒
constexpr unsigned char kBlock = 178;    // ▓
constexpr Colour kBackground{15, 0};
constexpr Colour kShadow{7, 0};
constexpr Colour kFrame{11, 1};
constexpr Colour kBanner{12, 1};
constexpr Colour kVersion{14, 1};
constexpr Colour kCredit{15, 1};

// The program's name in block letters, five rows high; '#' is a block.
constexpr const char* kLetters[8][5] = {
    {"######", "  ##  ", "  ##  ", "  ##  ", "  ##  "},  // T
    {"##### ", "##  ##", "##### ", "##  ##", "##  ##"},  // R
    {" #### ", "##  ##", "######", "##  ##", "##  ##"},  // A
    {"##### ", "##  ##", "##  ##", "##  ##", "##### "},  // D
    {"######", "##    ", "####  ", "##    ", "######"},  // E
    {"##### ", "##  ##", "##### ", "##    ", "##    "},  // P
    {" #### ", "##  ##", "######", "##  ##", "##  ##"},  // A
    {"##    ", "##    ", "##    ", "##    ", "######"},  // L
};
// A letter takes six columns and a blank one, so the first covers columns 5 to 10 and the last 54
// to 59, short of the earliest credit at column 63.
constexpr int kLettersColumn = 5;

// Rows 3 to 7: where the banner ends and the credit that follows it.
struct CreditRow {
  int banner_last_column;
  const char* credit;
  Colour colour;
};
// In each row the last banner column plus the credit's length must make 77, as in 62 + 15 or 67 +
// 10. A longer credit would run into the frame at column 78, and a shorter one would leave
// background pattern showing.
constexpr CreditRow kCreditRows[5] = {
    {62, " Ver 1.1 4/91  ", kVersion}, {64, "Written By   ", kCredit},
    {62, "Archive Users  ", kCredit},  {67, "And       ", kCredit},
    {65, "Contributors", kCredit},
};

}  // namespace

const TitleScreen& TitleScreen::Image() {
  // Built at the first call; later calls return the same object.
  static const TitleScreen image;
  return image;
}

void TitleScreen::Fill(int row, int from, int to, unsigned char ch, Colour colour) {
  // Both ends are included. Nothing checks the range, so callers must stay within rows 1 to 23 and
  // columns 1 to 80.
  for (int c = from; c <= to; ++c) Mutable(row, c) = Cell{ch, colour};
}

void TitleScreen::Text(int row, int column, const char* text, Colour colour) {
  for (std::size_t i = 0; text[i] != '\0'; ++i) {
    Mutable(row, column + static_cast<int>(i)) = Cell{static_cast<unsigned char>(text[i]), colour};
  }
}

TitleScreen::TitleScreen() {
  for (int r = 1; r <= kTitleRows; ++r) Fill(r, 1, kColumns, kPattern, kBackground);

  // The banner frame, rows 2 to 8, columns 2 to 78, with its shadow.
  Mutable(2, 2) = Cell{201, kFrame};
  Fill(2, 3, 77, 205, kFrame);
  Mutable(2, 78) = Cell{187, kFrame};
  for (int r = 3; r <= 7; ++r) {
    const CreditRow& row = kCreditRows[r - 3];
    Mutable(r, 2) = Cell{186, kFrame};
    Fill(r, 3, row.banner_last_column, ' ', kBanner);
    for (int letter = 0; letter < 8; ++letter) {
      const char* shape = kLetters[letter][r - 3];
      for (int i = 0; i < 6; ++i) {
        // Changes the character alone, so the block keeps the banner colour that the Fill above
        // has just set.
        if (shape[i] == '#') Mutable(r, kLettersColumn + letter * 7 + i).ch = kBlock;
      }
    }
    Text(r, row.banner_last_column + 1, row.credit, row.colour);
    Mutable(r, 78) = Cell{186, kFrame};
    Mutable(r, 79) = Cell{kPattern, kShadow};
  }
  Mutable(8, 2) = Cell{200, kFrame};
  Fill(8, 3, 77, 205, kFrame);
  Mutable(8, 78) = Cell{188, kFrame};
  Mutable(8, 79) = Cell{kPattern, kShadow};
  // The shadow lies one column right of the frame and one row below it, hence the start at 3 and
  // the end at 79.
  Fill(9, 3, 79, kPattern, kShadow);

  // The menu box, rows 11 to 21, columns 23 to 57, with its shadow.
  Mutable(11, 23) = Cell{201, kFrame};
  Fill(11, 24, 56, 205, kFrame);
  Mutable(11, 57) = Cell{187, kFrame};
  for (int r = 12; r <= 20; ++r) {
    // The two dividers split the box into the title in row 12, the items in rows 14 to 18 and the
    // help hint in row 20.
    const bool divider = r == 13 || r == 19;
    Mutable(r, 23) = Cell{static_cast<unsigned char>(divider ? 199 : 186), kFrame};
    Fill(r, 24, 56, divider ? 196 : ' ', kFrame);
    Mutable(r, 57) = Cell{static_cast<unsigned char>(divider ? 182 : 186), kFrame};
    Mutable(r, 58) = Cell{kPattern, kShadow};
  }
  for (int slot = 1; slot <= 5; ++slot) {
    const char label[4] = {'[', static_cast<char>('0' + slot), ']', '\0'};
    // Slot 1 lands in row 14 and slot 5 in row 18.
    Text(13 + slot, 28, label, kFrame);
  }
  // The pieces join without a gap: 32 to 37, 38 to 40 and 41 to 48, then blanks up to the frame.
  Text(20, 32, "Press ", Colour{15, 1});
  Text(20, 38, "F1 ", Colour{14, 1});
  Text(20, 41, "For Help", Colour{15, 1});
  Fill(20, 49, 56, ' ', Colour{15, 1});
  Mutable(21, 23) = Cell{200, kFrame};
  Fill(21, 24, 56, 205, kFrame);
  Mutable(21, 57) = Cell{188, kFrame};
  Mutable(21, 58) = Cell{kPattern, kShadow};
  Fill(22, 24, 58, kPattern, kShadow);
}

}  // namespace tp::ui
