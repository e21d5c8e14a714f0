// SPDX-License-Identifier: MIT
// The title-screen image, rows 1 to 23, held as data: every drawing of the furniture (the
// title screen, the main board, the menu box and the windows' shadows) reproduces its cells.
#pragma once

#include <array>

#include "ui/Cell.h"

namespace tp::ui {

inline constexpr int kTitleRows = 23;

class TitleScreen {
 public:
  // The image, built once.
  static const TitleScreen& Image();
  const Cell& At(int row, int column) const {
    return cells_[static_cast<std::size_t>((row - 1) * kColumns + (column - 1))];
  }

 private:
  TitleScreen();
  Cell& Mutable(int row, int column) {
    return cells_[static_cast<std::size_t>((row - 1) * kColumns + (column - 1))];
  }
  void Fill(int row, int from, int to, unsigned char ch, Colour colour);
  void Text(int row, int column, const char* text, Colour colour);
  std::array<Cell, kTitleRows * kColumns> cells_{};
};

}  // namespace tp::ui
