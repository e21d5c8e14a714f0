// SPDX-License-Identifier: MIT
#include "ui/LineEditor.h"

#include <algorithm>

namespace tp::ui {
namespace {

constexpr char kEnterChar = 13;
constexpr char kBackspaceChar = 8;
constexpr int kEditingForeground = 31;  // blinking white: the field being edited

// Codes 32 to 127 are typed as characters; everything else (codes 0-31, 128-255 and every
// extended key, whose first character is 0) is a control key.
bool IsPrintable(unsigned char code) {
  return code >= 32 && code <= 127;
}

// The text cut or filled with blanks to exactly width cells.
std::string Fit(std::string_view text, int width) {
  const auto cells = static_cast<std::size_t>(width);
  std::string out(text.substr(0, std::min(text.size(), cells)));
  out.resize(cells, ' ');
  return out;
}

}  // namespace

LineEditor::LineEditor(std::string_view initial_text, int width)
    : initial_text_(initial_text), width_(std::max(width, 1)) {
  if (initial_text_.empty()) look_ = Look::kEmpty;
}

LineEditor::Step LineEditor::HandleKey(std::string_view key) {
  const unsigned char code = key.empty() ? 0 : static_cast<unsigned char>(key[0]);
  const bool single = key.size() == 1;

  if (single && code == kEnterChar) {
    if (text_.empty()) text_ = initial_text_;
    look_ = Look::kFinal;
    return {false, true};
  }
  if (single && code == kBackspaceChar) {
    if (position_ > 1) {
      text_.pop_back();
      position_ = static_cast<int>(text_.size()) + 1;
    } else {
      text_.clear();
    }
    look_ = text_.empty() ? Look::kEmpty : Look::kText;
    return {text_.empty(), false};
  }
  if (!single || !IsPrintable(code)) {
    // A control key at the first cell leaves nothing typed, so Enter next gives the initial
    // text back and typing starts afresh within the field.
    if (position_ == 1) {
      text_.clear();
      look_ = Look::kEmpty;
    } else {
      look_ = Look::kText;
    }
    return {true, false};
  }
  if (position_ < width_) {
    text_ += key[0];
    ++position_;
    look_ = Look::kText;
    return {false, false};
  }
  // The last cell: the character fills or replaces it, with a beep.
  text_.resize(static_cast<std::size_t>(width_ - 1));
  text_ += key[0];
  look_ = Look::kText;
  return {true, false};
}

std::string LineEditor::LookText() const {
  switch (look_) {
    case Look::kInitial:
      return Fit(initial_text_, width_);
    case Look::kEmpty:
      return Fit("_", width_);
    case Look::kText:
    case Look::kFinal:
      break;
  }
  return Fit(text_, width_);
}

std::string LineEditor::EditField(Screen& screen, std::string_view initial_text, int row,
                                  int column, int width, int final_foreground, int background) {
  LineEditor editor(initial_text, width);
  const auto draw = [&](Look look, const std::string& cells) {
    screen.Locate(row, column);
    screen.SetColour(look == Look::kFinal ? final_foreground : kEditingForeground, background);
    screen.PrintText(cells, kLineEnd);
  };
  draw(Look::kInitial, Fit(initial_text, editor.width_));
  if (editor.CurrentLook() == Look::kEmpty) draw(Look::kEmpty, editor.LookText());
  for (;;) {
    const Step step = editor.HandleKey(screen.WaitKey());
    draw(editor.CurrentLook(), editor.LookText());
    if (step.beep) screen.Beep();
    if (step.done) return editor.Text();
  }
}

}  // namespace tp::ui
