// SPDX-License-Identifier: MIT
// One cell of the 80 x 25 text screen: a code-page-437 byte and a colour pair.
#pragma once

#include <cstdint>

namespace tp::ui {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;

// Foreground 0-15, or 16-31 for the same colour blinking; background 0-7 (PC palette order).
struct Colour {
  std::uint8_t fg = 7;
  std::uint8_t bg = 0;
  friend bool operator==(const Colour&, const Colour&) = default;
};

struct Cell {
  std::uint8_t ch = ' ';
  Colour colour;
  friend bool operator==(const Cell&, const Cell&) = default;
};

}  // namespace tp::ui
