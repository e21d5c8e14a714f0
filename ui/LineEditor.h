// SPDX-License-Identifier: MIT
// The one-line field editor: the user types a short text into a fixed field; Enter ends it.
// There is no cursor movement, no insert mode and no cancel; Enter on an empty field gives
// the initial text back. The state machine (key in, what changed out) is kept apart from the
// drawing, which only reads its state.
#pragma once

#include <string>
#include <string_view>

#include "ui/Key.h"
#include "ui/Screen.h"

namespace tp::ui {

class LineEditor {
 public:
  // What the field shows: the initial value, the empty mark "_", the typed text while
  // editing (all three blinking), or the typed text in the final colours.
  enum class Look { kInitial, kEmpty, kText, kFinal };

  // What one key did.
  struct Step {
    bool beep = false;
    bool done = false;
  };

  // Edits a field of width cells (1 to 32) at row, column, starting from initial_text, and
  // returns the new value (at most width characters, or initial_text unchanged when Enter
  // ends an empty field). Reads keys with WaitKey; writes only the field's cells.
  static std::string EditField(Screen& screen, std::string_view initial_text, int row, int column,
                               int width, int final_foreground, int background);

  LineEditor(std::string_view initial_text, int width);

  // Applies one key; after a step with done, Text() is the value to return.
  Step HandleKey(std::string_view key);

  const std::string& Text() const { return text_; }
  int Position() const { return position_; }
  Look CurrentLook() const { return look_; }
  // The field's cells for the current look: exactly width characters.
  std::string LookText() const;

 private:
  std::string initial_text_;
  int width_;
  std::string text_;
  int position_ = 1;
  Look look_ = Look::kInitial;
};

}  // namespace tp::ui
