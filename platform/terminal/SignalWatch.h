// SPDX-License-Identifier: MIT
// The signals the terminal backend answers. Handlers only set a flag and wake the key wait
// through a pipe; the backend acts on the flags from its own loop, where it is safe to. Crash
// signals are the exception: their handler writes the terminal's saved reset strings and
// restores its saved modes (both async-signal-safe), then lets the signal take its course.
#pragma once

#include <termios.h>

#include <string>

namespace tp::platform::terminal {

class SignalWatch {
 public:
  // Installs the handlers (before curses starts, so that curses keeps its own off them).
  static void Install();
  // The file descriptor that becomes readable when a signal arrived; Drain empties it.
  static int WakeFd();
  static void Drain();

  // Each returns whether (or which, for the ending) signal arrived since it was last taken.
  static int TakeEnding();  // SIGTERM, SIGHUP, SIGINT, SIGQUIT sent from outside; 0 if none
  static bool TakeResize();
  static bool TakeSuspend();
  static bool TakeContinue();

  // What a crash writes to the terminal and the modes it restores; Clear once restored.
  static void SetCrashReset(std::string reset_bytes, const termios& modes);
  static void ClearCrashReset();

  // Suspends the process with the default action of SIGTSTP; returns once continued.
  static void StopHere();
  // Ends the process with the default action of sig (the status a shell expects).
  [[noreturn]] static void EndWith(int sig);
};

}  // namespace tp::platform::terminal
