// SPDX-License-Identifier: MIT
// The 80 x 25 colour text screen and the keyboard, as the whole system sees them.
// Positions are row and column from 1. Texts are code-page-437 bytes, one cell each.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/Cell.h"
#include "ui/Devices.h"
#include "ui/Key.h"

namespace tp::ui {

inline constexpr bool kLineEnd = true;

class Screen {
 public:
  Screen(KeySource& keys, Speaker& speaker);

  // Moves the cursor to row 1-25, column 1-80.
  void Locate(int row, int column);
  // Sets the colour pair given to every cell written afterwards (foreground 0-31, background 0-7).
  void SetColour(int foreground, int background);
  // Writes the text from the cursor on and leaves the cursor after it; with line_end the
  // cursor then goes to column 1 of the next row. Never wraps or scrolls: whatever would pass
  // column 80, or lies below row 25, is cut.
  void PrintText(std::string_view text, bool line_end = false);
  // Fills all 25 rows with blanks in the current colours; cursor to 1,1.
  void ClearScreen();
  // One beep through the speaker; returns at once.
  void Beep();
  // The next key, or the empty text when none is waiting. Never waits.
  Key ReadKey();
  // Waits for a key and gives it; the key is consumed.
  Key WaitKey();
  // Sleeps until a key is waiting, without consuming it. For loops that poll with ReadKey.
  void AwaitKey();

  const Cell& At(int row, int column) const { return cells_[Index(row, column)]; }
  Colour CurrentColour() const { return colour_; }
  int CursorRow() const { return row_; }
  int CursorColumn() const { return column_; }

  // Shows the current cells on the display now (if one is attached and cells changed).
  void Present();
  // True when a display is attached and the next frame of a long run is due. A run that does
  // not write every step to the screen writes its current state then, and calls Present.
  bool FrameDue() { return presenter_ != nullptr && presenter_->FrameDue(); }
  void SetPresenter(Presenter* presenter) { presenter_ = presenter; }

  // A readable dump: 25 lines of glyphs (UTF-8), a blank line, 25 lines of foregrounds
  // (one base-32 digit a cell, 0-9 then a-v), a blank line, 25 lines of backgrounds (0-7).
  std::string ToText() const;
  // The text of one row, columns from..to inclusive, as code-page-437 bytes.
  std::string RowText(int row, int from = 1, int to = kColumns) const;

  friend bool operator==(const Screen& a, const Screen& b) { return a.cells_ == b.cells_; }

 private:
  static std::size_t Index(int row, int column) {
    return static_cast<std::size_t>((row - 1) * kColumns + (column - 1));
  }
  void Touched();

  std::array<Cell, kRows * kColumns> cells_{};
  Colour colour_{};
  int row_ = 1;
  int column_ = 1;
  KeySource& keys_;
  Speaker& speaker_;
  Presenter* presenter_ = nullptr;
  bool dirty_ = true;
  std::uint32_t writes_since_frame_check_ = 0;
};

}  // namespace tp::ui
