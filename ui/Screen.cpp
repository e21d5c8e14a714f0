// SPDX-License-Identifier: MIT
#include "ui/Screen.h"

#include <algorithm>

#include "ui/Cp437.h"

namespace tp::ui {
namespace {

// A long run writes a few texts per record; asking the clock once per this many writes keeps
// the cost of frame pacing out of the per-record path.
constexpr std::uint32_t kWritesPerFrameCheck = 512;

char Base32Digit(int v) {
  // 9 gives '9', 10 gives 'a' and 31 gives 'v', so a foreground takes one character and the dump's
  // columns stay aligned.
  return static_cast<char>(v < 10 ? '0' + v : 'a' + (v - 10));
}

}  // namespace

Screen::Screen(KeySource& keys, Speaker& speaker) : keys_(keys), speaker_(speaker) {}

void Screen::Locate(int row, int column) {
  row_ = row;
  column_ = column;
}

void Screen::SetColour(int foreground, int background) {
  // The masks wrap values that are too large instead of rejecting them: foreground 33 becomes 1.
  colour_ =
      Colour{static_cast<std::uint8_t>(foreground & 31), static_cast<std::uint8_t>(background & 7)};
}

void Screen::PrintText(std::string_view text, bool line_end) {
  if (row_ >= 1 && row_ <= kRows && column_ >= 1 && column_ <= kColumns) {
    // From column 78 there is room for 3 cells, and the rest of the text is dropped.
    const auto room = static_cast<std::size_t>(kColumns - column_ + 1);
    const std::size_t n = std::min(text.size(), room);
    Cell* cell = &cells_[Index(row_, column_)];
    for (std::size_t i = 0; i < n; ++i) {
      cell[i].ch = static_cast<std::uint8_t>(text[i]);
      cell[i].colour = colour_;
    }
    Touched();
  }
  // The cursor moves by the whole text, including what was cut, and stops at column 81. A further
  // print there writes nothing until the cursor is moved back. Capping the length first keeps the
  // sum small even for a huge text.
  column_ += static_cast<int>(std::min<std::size_t>(text.size(), kColumns + 1));
  if (column_ > kColumns + 1) column_ = kColumns + 1;
  if (line_end) {
    // Row 26 is the resting place below the screen, where texts are dropped.
    row_ = std::min(row_ + 1, kRows + 1);
    column_ = 1;
  }
}

void Screen::ClearScreen() {
  std::fill(cells_.begin(), cells_.end(), Cell{' ', colour_});
  row_ = 1;
  column_ = 1;
  Touched();
}

void Screen::Beep() {
  // The display catches up first, so the cells written before the beep are shown when it sounds.
  Present();
  speaker_.Beep();
}

Key Screen::ReadKey() {
  Present();
  return keys_.Poll();
}

Key Screen::WaitKey() {
  // Poll may still give nothing after AwaitKey returns, so the loop asks again until it has a key.
  for (;;) {
    Key key = ReadKey();
    if (!key.empty()) return key;
    keys_.AwaitKey();
  }
}

void Screen::AwaitKey() {
  Present();
  keys_.AwaitKey();
}

void Screen::Present() {
  // With no presenter attached the cells stay marked as changed, so one attached later gets them
  // at its first Present.
  if (dirty_ && presenter_ != nullptr) {
    presenter_->Present(*this);
    dirty_ = false;
  }
  writes_since_frame_check_ = 0;
}

void Screen::Touched() {
  dirty_ = true;
  if (presenter_ != nullptr && ++writes_since_frame_check_ >= kWritesPerFrameCheck) {
    writes_since_frame_check_ = 0;
    // When no frame is due, the changes wait for a later check or for the next key read or beep.
    if (presenter_->FrameDue()) Present();
  }
}

std::string Screen::RowText(int row, int from, int to) const {
  std::string out;
  for (int c = from; c <= to; ++c) out += static_cast<char>(At(row, c).ch);
  return out;
}

std::string Screen::ToText() const {
  std::string out;
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kColumns; ++c) AppendUtf8(out, Cp437ToUnicode(At(r, c).ch));
    out += '\n';
  }
  out += '\n';
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kColumns; ++c) out += Base32Digit(At(r, c).colour.fg);
    out += '\n';
  }
  out += '\n';
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kColumns; ++c) out += Base32Digit(At(r, c).colour.bg);
    out += '\n';
  }
  return out;
}

}  // namespace tp::ui
