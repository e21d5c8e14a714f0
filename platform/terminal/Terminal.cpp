// SPDX-License-Identifier: MIT
#include "platform/terminal/Terminal.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string_view>

#include "platform/terminal/SignalWatch.h"
#include "ui/Screen.h"

namespace tp::platform::terminal {
namespace {

// At most about 30 frames a second during a long run without key reads.
constexpr std::chrono::milliseconds kFrameInterval{33};

// The terminal as the shell left it, for Restore and for a crash.
termios g_shell_modes{};

// A monotonic clock cheap enough to ask during a long run (no system call on Linux).
std::chrono::steady_clock::time_point Now() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return std::chrono::steady_clock::time_point(std::chrono::seconds(ts.tv_sec) +
                                               std::chrono::nanoseconds(ts.tv_nsec));
}

// The character type the environment asks for, read as setlocale reads it ("" for none).
std::string_view CtypeAskedFor() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

// The locale rules: an unset, C or POSIX locale becomes C.UTF-8 for the character type; an
// explicit locale that is not UTF-8 gets the ASCII stand-ins, also where this system lacks
// it and the C locale stays (its character set is then the one its name gives).
GlyphSet SetLocale() {
  std::setlocale(LC_ALL, "");
  const char* ctype = std::setlocale(LC_CTYPE, nullptr);
  if (ctype == nullptr || std::strcmp(ctype, "C") == 0 || std::strcmp(ctype, "POSIX") == 0) {
    const std::string_view asked = CtypeAskedFor();
    if (!asked.empty() && asked != "C" && asked != "POSIX") {
      const std::size_t dot = asked.find('.');
      const std::string_view codeset =
          dot == std::string_view::npos ? std::string_view{} : asked.substr(dot + 1);
      if (GlyphSetForCodeset(codeset.substr(0, codeset.find('@'))) != GlyphSet::kUnicode) {
        return GlyphSet::kAscii;
      }
    }
    std::setlocale(LC_CTYPE, "C.UTF-8");
  }
  return GlyphSetForCodeset(nl_langinfo(CODESET));
}

// A capability string of the current terminal, or "" when it has none.
std::string Capability(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return value;
}

// The terminal type to start curses with: the user's, unless --colors asks for more colours
// than its description admits; then xterm-256color's, which nearly every emulator speaks.
std::string TerminalType(const std::optional<int>& colours, int& described_colours) {
  const char* term = std::getenv("TERM");
  std::string type = term != nullptr && *term != '\0' ? term : "dumb";
  int error = 0;
  described_colours = 0;
  if (setupterm(type.c_str(), STDOUT_FILENO, &error) == OK) {
    described_colours = tigetnum("colors");
    const int pairs = tigetnum("pairs");
    del_curterm(cur_term);
    if (colours && (described_colours < *colours || pairs < (*colours == 8 ? 64 : 129))) {
      type = "xterm-256color";
    }
  }
  return type;
}

}  // namespace

Terminal::Terminal(TerminalOptions options)
    : glyphs_(SetLocale()), decoder_(glyphs_ == GlyphSet::kUnicode) {
  if (::isatty(STDIN_FILENO) == 0 || ::isatty(STDOUT_FILENO) == 0) {
    throw std::runtime_error("standard input and output must be a terminal");
  }
  ::tcgetattr(STDIN_FILENO, &g_shell_modes);
  SignalWatch::Install();
  StartCurses(options.colours);
}

Terminal::~Terminal() {
  Restore();
}

void Terminal::StartCurses(const std::optional<int>& colours) {
  int described_colours = 0;
  const std::string type = TerminalType(colours, described_colours);
  if (newterm(type.c_str(), stdout, stdin) == nullptr) {
    throw std::runtime_error("cannot use terminal type '" + type + "'");
  }
  active_ = true;
  raw();  // Ctrl-C, Ctrl-Z and the rest are keys
  noecho();
  nonl();
  meta(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);  // keys are decoded here, from the bytes
  leaveok(stdscr, TRUE);
  curs_set(0);

  mode_ = ColourMode::kNone;
  if (has_colors() && start_color() == OK) {  // never use_default_colors(): black is black
    mode_ = colours ? *ColourModeOf(*colours) : ChooseColourMode(COLORS, COLOR_PAIRS);
    if (ChooseColourMode(COLORS, COLOR_PAIRS) < mode_)
      mode_ = ChooseColourMode(COLORS, COLOR_PAIRS);
    for (int pair = 1; pair <= PairCount(mode_); ++pair) {
      const PairColours c = ColoursOfPair(mode_, static_cast<short>(pair));
      init_pair(static_cast<short>(pair), c.fg, c.bg);
    }
  }
  SignalWatch::SetCrashReset(Capability("sgr0") + Capability("cnorm") + Capability("rmcup"),
                             g_shell_modes);
  Repaint();
}

void Terminal::Restore() noexcept {
  if (!active_) return;
  active_ = false;
  SignalWatch::ClearCrashReset();
  curs_set(1);
  endwin();
  std::fflush(stdout);
  ::tcsetattr(STDIN_FILENO, TCSADRAIN, &g_shell_modes);
}

bool Terminal::TooSmall() const {
  return LINES < ui::kRows || COLS < ui::kColumns;
}

void Terminal::DrawCell(int row, int column, const ui::Cell& cell) {
  const CellStyle style = StyleOf(mode_, cell.colour);
  attr_t attributes = A_NORMAL;
  if (style.bold) attributes |= A_BOLD;
  if (style.blink) attributes |= A_BLINK;
  if (style.reverse) attributes |= A_REVERSE;
  const wchar_t text[2] = {static_cast<wchar_t>(GlyphOf(glyphs_, cell.ch)), L'\0'};
  cchar_t cc{};
  setcchar(&cc, text, attributes, style.pair, nullptr);
  mvwadd_wch(stdscr, row, column, &cc);  // ERR in the bottom-right cell is only the cursor
}

void Terminal::DrawNotice() {
  // Wrapped to the terminal's width between words, a size never split, so that it can be
  // read however narrow the terminal is.
  const std::string pieces[] = {
      "TRADEPAL", "needs", "a",     "terminal",
      "of",       "at",    "least", "80 x 25;",
      "this",     "one",   "is",    std::to_string(COLS) + " x " + std::to_string(LINES)};
  const ui::Colour colour{7, 0};
  int row = 0, column = 0;
  for (const std::string& piece : pieces) {
    const int length = static_cast<int>(piece.size());
    if (column > 0 && column + 1 + length > COLS) {
      ++row;
      column = 0;
    } else if (column > 0) {
      ++column;  // the blank between words
    }
    for (const char ch : piece) {
      if (row < LINES && column < COLS) {
        DrawCell(row, column, ui::Cell{static_cast<std::uint8_t>(ch), colour});
      }
      ++column;
    }
  }
}

void Terminal::Repaint() {
  // Everything black first: the area beyond 80 x 25 stays so.
  const CellStyle black = StyleOf(mode_, ui::Colour{7, 0});
  wbkgdset(stdscr, static_cast<chtype>(COLOR_PAIR(black.pair)) | ' ');
  werase(stdscr);
  if (TooSmall()) {
    DrawNotice();
  } else {
    for (int r = 0; r < ui::kRows; ++r) {
      for (int c = 0; c < ui::kColumns; ++c) {
        DrawCell(r, c, cells_[static_cast<std::size_t>(r * ui::kColumns + c)]);
      }
    }
  }
  clearok(curscr, TRUE);
  Flush();
}

void Terminal::Flush() {
  wnoutrefresh(stdscr);
  doupdate();
  last_frame_ = Now();
}

void Terminal::Resize() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    resize_term(size.ws_row, size.ws_col);
  }
  Repaint();
}

void Terminal::HandleSignals() {
  if (!active_) return;
  SignalWatch::Drain();
  if (const int sig = SignalWatch::TakeEnding(); sig != 0) throw SignalEnding{sig};
  bool repaint = false;
  if (SignalWatch::TakeSuspend()) {
    endwin();
    std::fflush(stdout);
    SignalWatch::StopHere();
    repaint = true;
  }
  if (SignalWatch::TakeContinue()) {
    reset_prog_mode();  // stopped by SIGSTOP: the shell may have changed the modes meanwhile
    repaint = true;
  }
  if (SignalWatch::TakeResize() || repaint) Resize();
}

bool Terminal::ReadInput() {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  if (::poll(&input, 1, 0) <= 0) return false;
  char buffer[4096];
  const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
  if (n > 0) {
    decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)),
                  std::chrono::steady_clock::now());
    return true;
  }
  if (n == 0 || (errno != EINTR && errno != EAGAIN)) throw SignalEnding{SIGHUP};  // terminal lost
  return false;
}

ui::Key Terminal::Poll() {
  HandleSignals();
  ReadInput();
  decoder_.Tick(std::chrono::steady_clock::now());
  return decoder_.Next();
}

void Terminal::AwaitKey() {
  for (;;) {
    HandleSignals();
    if (decoder_.HasKey()) return;
    int timeout_ms = -1;
    if (const auto deadline = decoder_.Deadline()) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(
          *deadline - std::chrono::steady_clock::now());
      timeout_ms = static_cast<int>(std::max<std::int64_t>(0, left.count()));
    }
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {SignalWatch::WakeFd(), POLLIN, 0}};
    const int ready = ::poll(fds, 2, timeout_ms);
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      char buffer[4096];
      const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (n > 0) {
        decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)),
                      std::chrono::steady_clock::now());
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        throw SignalEnding{SIGHUP};  // terminal lost
      }
    }
    decoder_.Tick(std::chrono::steady_clock::now());
  }
}

int Terminal::WatchFd() const {
  return STDIN_FILENO;
}

int Terminal::WakeFd() const {
  return SignalWatch::WakeFd();
}

bool Terminal::Check() {
  HandleSignals();
  ReadInput();
  decoder_.Tick(std::chrono::steady_clock::now());
  return decoder_.TakeThrough(ui::keys::kEsc);
}

int Terminal::CheckAgainMs() const {
  const auto deadline = decoder_.Deadline();
  if (!deadline) return -1;
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<std::int64_t>(0, left.count()));
}

void Terminal::Beep() {
  if (!active_) return;
  beep();
  std::fflush(stdout);
}

void Terminal::Present(const ui::Screen& screen) {
  HandleSignals();
  if (!active_) return;
  bool changed = false;
  for (int r = 0; r < ui::kRows; ++r) {
    for (int c = 0; c < ui::kColumns; ++c) {
      const ui::Cell& cell = screen.At(r + 1, c + 1);
      ui::Cell& shown = cells_[static_cast<std::size_t>(r * ui::kColumns + c)];
      if (cell == shown) continue;
      shown = cell;
      changed = true;
      if (!TooSmall()) DrawCell(r, c, cell);
    }
  }
  if (changed) Flush();
}

bool Terminal::FrameDue() {
  HandleSignals();
  return Now() - last_frame_ >= kFrameInterval;
}

}  // namespace tp::platform::terminal
