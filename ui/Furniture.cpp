// SPDX-License-Identifier: MIT
#include "ui/Furniture.h"

#include <array>
#include <string>

#include "ui/TitleScreen.h"

namespace tp::ui {
namespace {

// DrawShadow takes a cell as part of the image's own shadow only when it has both this character
// and the colour kShadow.
constexpr unsigned char kPattern = 177;
constexpr Colour kShadow{7, 0};
constexpr Colour kDeepShadow{8, 0};

struct PlacedText {
  int row;
  int column;
  const char* text;
};

// A null text marks the end of a page that has fewer than 15 lines.
struct HelpText {
  int row;
  int column;
  Colour colour;
  const char* text;
};

using MenuItems = std::array<PlacedText, 6>;
// The menu's number is the index, so the table's order has to follow MenuId. The first item of
// each menu is its heading, which ShowMenuItems draws in another colour.
constexpr std::array<MenuItems, kMenuCount> kMenuItems = {{
#include "ui/MenuItemsTable.inc"
}};

constexpr std::array<std::array<HelpText, 15>, kMenuCount> kHelpPages = {{
#include "ui/HelpPagesTable.inc"
}};

// Draws the image's own cells over a rectangle.
void DrawImage(Screen& screen, int top, int left, int bottom, int right) {
  const TitleScreen& image = TitleScreen::Image();
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) {
      // Image and screen share the same row and column numbers, so a part of the image always goes
      // back to its own place. Each cell sets its own colour, and the last one's stays current.
      const Cell& cell = image.At(r, c);
      screen.Locate(r, c);
      screen.SetColour(cell.colour.fg, cell.colour.bg);
      screen.PrintText(std::string(1, static_cast<char>(cell.ch)));
    }
  }
}

// A window's shadow cell: the image's character in light grey on black, or, where the image
// itself has a shadow, its pattern in dark grey on black.
void DrawShadow(Screen& screen, int top, int left, int bottom, int right) {
  const TitleScreen& image = TitleScreen::Image();
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) {
      const Cell& cell = image.At(r, c);
      const bool shaded = cell.ch == kPattern && cell.colour == kShadow;
      const Colour colour = shaded ? kDeepShadow : kShadow;
      screen.Locate(r, c);
      screen.SetColour(colour.fg, colour.bg);
      screen.PrintText(std::string(1, static_cast<char>(cell.ch)));
    }
  }
}

// One line of a frame: its left end, its inside and its right end.
std::string FrameLine(char left, char inside, char right, std::size_t width) {
  // The line is two longer than its inside, and the fill at both ends is then overwritten: a width
  // of 3 gives 5 characters.
  std::string line(width + 2, inside);
  line.front() = left;
  line.back() = right;
  return line;
}

// A double frame in the current colours.
void DrawFrame(Screen& screen, int top, int left, int bottom, int right) {
  // Columns 15 to 66 give an inside of 50 and lines of 52. right must be greater than left, or the
  // difference turns negative and wraps to a huge size.
  const auto width = static_cast<std::size_t>(right - left - 1);
  screen.Locate(top, left);
  screen.PrintText(FrameLine('\xC9', '\xCD', '\xBB', width));
  for (int r = top + 1; r < bottom; ++r) {
    screen.Locate(r, left);
    // The blanks wipe whatever was inside the frame and fill it with the current background.
    screen.PrintText(FrameLine('\xBA', ' ', '\xBA', width));
  }
  screen.Locate(bottom, left);
  screen.PrintText(FrameLine('\xC8', '\xCD', '\xBC', width));
}

}  // namespace

void DrawTitleScreen(Screen& screen) {
  DrawImage(screen, 1, 1, kTitleRows, kColumns);
}

void DrawMainBoard(Screen& screen) {
  // This area also covers the help frame and its shadow, which reach row 19 and column 74, so
  // drawing the board wipes an open help page.
  DrawImage(screen, 5, 7, 23, 74);
}

void ClearMenuBox(Screen& screen) {
  // The box is one row taller and two columns wider than the dialog's frame, so it removes the
  // dialog's shadow as well.
  DrawImage(screen, 12, 15, 20, 68);
}

void DrawDialogWindow(Screen& screen) {
  // DrawShadow changes the current colour, so the caller's is kept and put back at the end, ready
  // for text printed inside the window.
  const Colour colour = screen.CurrentColour();
  DrawFrame(screen, 12, 15, 19, 66);
  screen.Locate(12, 35);
  screen.PrintText("\xB5           \xC6");  // the title slot, columns 36 to 46
  // The shadow falls down and to the right: this strip starts one row below the frame's top, and
  // the one under the frame starts two columns in from its left edge and includes the corner.
  DrawShadow(screen, 13, 67, 19, 68);
  DrawShadow(screen, 20, 17, 20, 68);
  screen.SetColour(colour.fg, colour.bg);
}

void DrawHelpFrame(Screen& screen) {
  const Colour colour = screen.CurrentColour();
  DrawFrame(screen, 5, 7, 18, 72);
  // Beside the banner the right shadow is one column wide, and over the credits' blank on
  // row 6 it is black on black.
  DrawShadow(screen, 6, 73, 8, 73);
  // This has to follow the shadow strip above, which would otherwise put the image's character
  // back on row 6.
  screen.Locate(6, 73);
  screen.SetColour(0, 0);
  screen.PrintText(" ");
  DrawShadow(screen, 9, 73, 19, 74);
  DrawShadow(screen, 19, 9, 19, 72);
  screen.SetColour(colour.fg, colour.bg);
}

void ShowMenuItems(Screen& screen, MenuId menu) {
  const MenuItems& items = kMenuItems[static_cast<std::size_t>(menu)];
  screen.SetColour(14, 1);
  screen.Locate(items[0].row, items[0].column);
  screen.PrintText(items[0].text, kLineEnd);
  screen.SetColour(11, 1);
  // There is no early stop as on the help pages, so each of the six slots needs a text.
  for (std::size_t i = 1; i < items.size(); ++i) {
    screen.Locate(items[i].row, items[i].column);
    screen.PrintText(items[i].text, kLineEnd);
  }
}

void ShowHelpPage(Screen& screen, MenuId menu) {
  screen.Locate(6, 10);
  screen.SetColour(10, 4);
  // The heading is printed in three parts so that the name can have its own colour; only the first
  // part is placed, and the others follow on from it.
  screen.PrintText("                   **");
  screen.SetColour(11, 4);
  screen.PrintText("TRADEPAL");
  screen.SetColour(10, 4);
  screen.PrintText(" On-Line Help**                  ", kLineEnd);
  for (const HelpText& line : kHelpPages[static_cast<std::size_t>(menu)]) {
    if (line.text == nullptr) break;
    screen.Locate(line.row, line.column);
    screen.SetColour(line.colour.fg, line.colour.bg);
    screen.PrintText(line.text, kLineEnd);
  }
}

// The headings take the caller's colours. Both lines keep the same columns: 9 + 6 and 12 + 3 each
// put the description at column 25, and 11 + 24 and 30 + 5 each put the disk name at column 60.
void DrawListHeadings(Screen& screen) {
  screen.Locate(6, 10);
  screen.PrintText(
      "File Name" + std::string(6, ' ') + "Discription" + std::string(24, ' ') + "Disk Name ",
      kLineEnd);
  screen.Locate(7, 10);
  screen.PrintText(
      std::string(12, '-') + "   " + std::string(30, '-') + "     " + std::string(11, '-'),
      kLineEnd);
  // The key hint's colour is not undone, so it stays current for whatever the caller prints next.
  screen.SetColour(15, 3);
  screen.Locate(17, 8);
  screen.PrintText("Use Pg Up/Dn Home End And Arrow Keys To View - Press ESC To Exit", kLineEnd);
}

}  // namespace tp::ui
