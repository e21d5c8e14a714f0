// SPDX-License-Identifier: MIT
// A program running in a pseudo-terminal whose output is fed into libvterm, so that tests can
// read back each cell's character, colours and attributes as a real terminal would show them.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace tp::test {

// One cell as the emulator shows it. Colours are palette entries; the terminal's default
// foreground and background read as -1.
struct ShownCell {
  std::u32string text;
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool blink = false;
};

class PtySession {
 public:
  struct Options {
    std::string program = TRADEPAL_BINARY;
    std::vector<std::string> args;
    std::filesystem::path dir;  // the current directory of the program
    std::string term = "xterm-256color";
    std::string lang = "C.UTF-8";
    int rows = 25;
    int columns = 80;
  };
  explicit PtySession(const Options& options);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Types the bytes, reading the program's output while its input is full; throws when the
  // program takes none of them for the timeout.
  void Send(std::string_view bytes, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Reads the program's output until done() holds or the timeout passes; returns done().
  bool WaitUntil(const std::function<bool()>& done,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10));
  bool WaitForText(std::string_view utf8,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Reads the program's output for the given time.
  void Watch(std::chrono::milliseconds time);
  // Reads until the output has been quiet for the given time (or the timeout passes).
  void Settle(std::chrono::milliseconds quiet = std::chrono::milliseconds(200),
              std::chrono::milliseconds timeout = std::chrono::seconds(10));
  void Resize(int rows, int columns);
  // Output from something else on the same terminal (a shell while the program is stopped).
  void Inject(std::string_view bytes);
  void Signal(int sig);
  // The wait status once the program has ended, reading its last output meanwhile.
  std::optional<int> WaitExit(std::chrono::milliseconds timeout = std::chrono::seconds(10));

  ShownCell Cell(int row, int column) const;  // from 1
  std::string RowText(int row) const;         // UTF-8
  std::string ScreenText() const;
  bool AltScreen() const { return alt_screen_; }
  // How often the alternate screen was entered and left: a leave and a re-entry can arrive in
  // one read, where AltScreen alone would never show the leave.
  int AltScreenEntries() const { return alt_screen_entries_; }
  int AltScreenExits() const { return alt_screen_exits_; }
  const std::string& Title() const { return title_; }
  int Bells() const { return bells_; }
  std::size_t BytesRead() const { return bytes_read_; }
  int MasterFd() const { return master_; }

 private:
  bool Pump(int timeout_ms);
  static int OnSetTermProp(int prop, void* value, void* user);
  static int OnBell(void* user);

  int master_ = -1;
  pid_t child_ = -1;
  std::optional<int> status_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  bool alt_screen_ = false;
  int alt_screen_entries_ = 0;
  int alt_screen_exits_ = 0;
  std::string title_;
  int bells_ = 0;
  std::size_t bytes_read_ = 0;
};

}  // namespace tp::test
