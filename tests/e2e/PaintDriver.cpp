// SPDX-License-Identifier: MIT
// Shows file-like contents through the terminal backend: every byte 0-255 and the bytes of
// escape sequences, on a screen of '.' in grey on blue. Ends at the key "q".
#include <csignal>

#include "platform/terminal/SignalWatch.h"
#include "platform/terminal/Terminal.h"
#include "ui/Screen.h"

int main() {
  using tp::platform::terminal::Terminal;
  Terminal terminal;
  tp::ui::Screen screen(terminal, terminal);
  screen.SetPresenter(&terminal);
  try {
    screen.SetColour(7, 1);
    screen.ClearScreen();
    for (int r = 1; r <= 25; ++r) {
      screen.Locate(r, 1);
      screen.PrintText(std::string(80, '.'));
    }
    screen.SetColour(15, 0);
    for (int b = 0; b < 256; ++b) {
      screen.Locate(2 + b / 32, 2 + b % 32);
      screen.PrintText(std::string(1, static_cast<char>(b)));
    }
    screen.Locate(12, 2);
    screen.PrintText(
        "\x1b[2J\x1b]0;PWNED\x07\x9b"
        "1;1H\x1b[31mX\x07\b\r\n\x1b"
        "c");
    screen.Locate(14, 2);
    screen.PrintText("READY");
    while (screen.WaitKey() != "q") {
    }
  } catch (const tp::platform::terminal::SignalEnding& ending) {
    terminal.Restore();
    tp::platform::terminal::SignalWatch::EndWith(ending.signal);
  }
  return 0;
}
