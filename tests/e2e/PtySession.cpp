// SPDX-License-Identifier: MIT
#include "e2e/PtySession.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "ui/Cp437.h"

namespace tp::test {
namespace {

using Clock = std::chrono::steady_clock;

// Folds a colour into one number: -1 for the terminal's default, the palette index as it is, or
// 1000 and up for direct RGB, so the ranges can't collide. Red 1, green 2, blue 3 gives 1000 +
// 65536 + 512 + 3 = 67051.
int Index(const VTermScreen* screen, VTermColor colour, bool foreground) {
  // Tested first because libvterm keeps the default mark as a flag beside the colour's type; a
  // default colour would otherwise pass for an ordinary one.
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return -1;
  }
  if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
  (void)screen;
  return 1000 + colour.rgb.red * 65536 + colour.rgb.green * 256 + colour.rgb.blue;
}

}  // namespace

PtySession::PtySession(const Options& options) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  child_ = ::forkpty(&master_, nullptr, nullptr, &size);
  if (child_ < 0) throw std::runtime_error("forkpty failed");
  if (child_ == 0) {
    // _exit skips the exit handlers and stream buffers the child copied from the test process. The
    // codes 126 and 127 reach the test through WaitExit.
    if (!options.dir.empty() && ::chdir(options.dir.c_str()) != 0) ::_exit(126);
    ::unsetenv("LINES");
    ::unsetenv("COLUMNS");
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_CTYPE");
    ::setenv("TERM", options.term.c_str(), 1);
    ::setenv("LANG", options.lang.c_str(), 1);
    // The pointers borrow the strings in options, which stay alive until execv replaces the
    // process. The list must end in a null pointer.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(options.program.c_str()));
    for (const std::string& a : options.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(options.program.c_str(), argv.data());
    ::_exit(127);
  }
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  vt_ = vterm_new(options.rows, options.columns);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  // Static because libvterm keeps the pointer, not a copy. Sessions share the table; the user
  // pointer tells them apart.
  static VTermScreenCallbacks callbacks{};
  callbacks.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
    return OnSetTermProp(prop, value, user);
  };
  callbacks.bell = &PtySession::OnBell;
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  // libvterm ignores switches to the alternate screen until this is enabled, and OnSetTermProp
  // would count none.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

PtySession::~PtySession() {
  // A stored status means WaitExit has already reaped the child, so its process number may belong
  // to another process by now.
  if (child_ > 0 && !status_) {
    ::kill(child_, SIGKILL);
    int status = 0;
    ::waitpid(child_, &status, 0);
  }
  if (master_ >= 0) ::close(master_);
  if (vt_ != nullptr) vterm_free(vt_);
}

int PtySession::OnSetTermProp(int prop, void* value, void* user) {
  auto* self = static_cast<PtySession*>(user);
  auto* v = static_cast<VTermValue*>(value);
  if (prop == VTERM_PROP_ALTSCREEN) {
    const bool on = v->boolean != 0;
    // Only a change of state counts: entering twice in a row adds one entry.
    if (on && !self->alt_screen_) ++self->alt_screen_entries_;
    if (!on && self->alt_screen_) ++self->alt_screen_exits_;
    self->alt_screen_ = on;
  }
  if (prop == VTERM_PROP_TITLE || prop == VTERM_PROP_ICONNAME) self->title_ = v->string;
  return 1;
}

int PtySession::OnBell(void* user) {
  ++static_cast<PtySession*>(user)->bells_;
  return 1;
}

// Feeds at most one read to the emulator. False means that nothing arrived in time or that the
// read failed, as it does once the program's side is closed.
bool PtySession::Pump(int timeout_ms) {
  pollfd fd{master_, POLLIN, 0};
  if (::poll(&fd, 1, timeout_ms) <= 0) return false;
  char buffer[8192];
  const ssize_t n = ::read(master_, buffer, sizeof buffer);
  if (n <= 0) return false;
  bytes_read_ += static_cast<std::size_t>(n);
  vterm_input_write(vt_, buffer, static_cast<std::size_t>(n));
  return true;
}

void PtySession::Send(std::string_view bytes, std::chrono::milliseconds timeout) {
  // The program's output is read meanwhile: a program that writes while its input is full
  // would otherwise wait for the test, and the test for it.
  const auto end = Clock::now() + timeout;
  while (!bytes.empty()) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      throw std::runtime_error("write to the pseudo-terminal failed");
    }
    if (Clock::now() >= end) throw std::runtime_error("the program reads no input");
    // The short wait lets the deadline be checked again even if the terminal stays full. The
    // deadline covers the whole text, not each partial write.
    pollfd fd{master_, POLLIN | POLLOUT, 0};
    if (::poll(&fd, 1, 20) > 0 && (fd.revents & POLLIN) != 0) Pump(0);
  }
}

bool PtySession::WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  // The condition is tested before the clock, so one that already holds succeeds even with a zero
  // timeout.
  while (!done()) {
    if (Clock::now() >= end) return false;
    Pump(20);
  }
  return true;
}

bool PtySession::WaitForText(std::string_view utf8, std::chrono::milliseconds timeout) {
  return WaitUntil([&] { return ScreenText().find(utf8) != std::string::npos; }, timeout);
}

void PtySession::Watch(std::chrono::milliseconds time) {
  WaitUntil([] { return false; }, time);
}

// Returns after one gap of the quiet length without output. With 50 ms of quiet, a program writing
// every 30 ms keeps this going until the timeout.
void PtySession::Settle(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  while (Clock::now() < end && Pump(static_cast<int>(quiet.count()))) {
  }
}

void PtySession::Resize(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  // The emulator and the kernel's terminal each hold a size, so both are told; the ioctl also
  // sends SIGWINCH to the program when the size changes.
  vterm_set_size(vt_, rows, columns);
  ::ioctl(master_, TIOCSWINSZ, &size);
}

// Goes straight to the emulator: the program sees nothing and bytes_read_ doesn't grow.
void PtySession::Inject(std::string_view bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
}

void PtySession::Signal(int sig) {
  ::kill(child_, sig);
}

// Gives the raw wait status, to be taken apart with WIFEXITED and its kin, or nothing on timeout.
// Later calls return the stored status.
std::optional<int> PtySession::WaitExit(std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  while (!status_ && Clock::now() < end) {
    int status = 0;
    if (::waitpid(child_, &status, WNOHANG) == child_) {
      status_ = status;
      break;
    }
    // Reading between checks lets a program blocked on a full terminal go on and exit.
    Pump(20);
  }
  // Output written just before the exit may still be queued; it is drained so the screen shows the
  // final state.
  while (status_ && Pump(0)) {
  }
  return status_;
}

ShownCell PtySession::Cell(int row, int column) const {
  VTermScreenCell cell{};
  // Rows and columns count from 1 here, from 0 in libvterm.
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  std::size_t n = 0;
  while (n < VTERM_MAX_CHARS_PER_CELL && cell.chars[n] != 0) ++n;
  ShownCell shown;
  shown.text = n == 0 ? std::u32string(1, U' ') : std::u32string(cell.chars, cell.chars + n);
  shown.fg = Index(screen_, cell.fg, true);
  shown.bg = Index(screen_, cell.bg, false);
  shown.bold = cell.attrs.bold != 0;
  shown.blink = cell.attrs.blink != 0;
  return shown;
}

std::string PtySession::RowText(int row) const {
  int rows = 0;
  int columns = 0;
  vterm_get_size(vt_, &rows, &columns);
  std::string out;
  for (int c = 1; c <= columns; ++c) {
    // A cell may hold combining characters and UTF-8 varies in length, so a byte offset in the
    // result isn't a column.
    for (char32_t ch : Cell(row, c).text) ui::AppendUtf8(out, ch);
  }
  return out;
}

std::string PtySession::ScreenText() const {
  int rows = 0;
  int columns = 0;
  vterm_get_size(vt_, &rows, &columns);
  std::string out;
  // Each row keeps its trailing blanks and ends in a newline, so WaitForText doesn't find a phrase
  // that wraps onto the next row.
  for (int r = 1; r <= rows; ++r) out += RowText(r) + "\n";
  return out;
}

}  // namespace tp::test
