// SPDX-License-Identifier: MIT
// The terminal backend: the program's 80 x 25 cells, keys and beeps on the terminal the
// program was started in (ncursesw, on the alternate screen). The only code that uses curses.
#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string>

#include "platform/Glyphs.h"
#include "platform/KeyDecoder.h"
#include "platform/Printer.h"
#include "platform/TerminalColours.h"
#include "ui/Cell.h"
#include "ui/Devices.h"

namespace tp::platform::terminal {

// Thrown from the key source and the frame check when a signal from outside (SIGTERM, SIGHUP,
// SIGINT, SIGQUIT) or a lost terminal ends the program, so that files close as it unwinds.
// The catcher restores the terminal and calls SignalWatch::EndWith(signal).
struct SignalEnding {
  int signal;
};

struct TerminalOptions {
  std::optional<int> colours;  // --colors: 8, 16 or 256
};

class Terminal final : public ui::KeySource,
                       public ui::Speaker,
                       public ui::Presenter,
                       public PrinterWaitBreak {
 public:
  // Sets the locale, installs the signal handlers and takes over the terminal on stdin and
  // stdout. Throws std::runtime_error when there is no usable terminal.
  explicit Terminal(TerminalOptions options = {});
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Gives the terminal back as it was (main screen, modes, cursor). Safe to call again.
  void Restore() noexcept;

  ui::Key Poll() override;
  void AwaitKey() override;
  void Beep() override;
  void Present(const ui::Screen& screen) override;
  bool FrameDue() override;

  // A wait for the printer watches the keyboard: Esc (with the keys before it) is taken and
  // ends the wait; other keys stay waiting, in order.
  int WatchFd() const override;
  int WakeFd() const override;
  bool Check() override;
  int CheckAgainMs() const override;

  ColourMode Mode() const { return mode_; }

 private:
  using Cells = std::array<ui::Cell, ui::kRows * ui::kColumns>;

  void StartCurses(const std::optional<int>& colours);
  void HandleSignals();
  bool ReadInput();
  void Resize();
  void Repaint();
  void DrawCell(int row, int column, const ui::Cell& cell);
  void DrawNotice();
  bool TooSmall() const;
  void Flush();

  GlyphSet glyphs_ = GlyphSet::kUnicode;
  ColourMode mode_ = ColourMode::kNone;
  KeyDecoder decoder_;
  Cells cells_{};  // the program's cells as last presented: what the terminal shows
  bool active_ = false;
  std::chrono::steady_clock::time_point last_frame_{};
};

}  // namespace tp::platform::terminal
