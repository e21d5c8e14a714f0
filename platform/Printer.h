// SPDX-License-Identifier: MIT
// Where printouts go: the line printer as the printing operation sees it.
#pragma once

#include <string_view>

namespace tp::platform {

// The text encoding a destination receives: the PC printer's code page 437, or UTF-8 of the
// code page's glyphs as the screen shows them (what spoolers and text tools expect).
enum class PrinterEncoding { kCp437, kUtf8 };

// What may end a wait for the printer before its time: the keyboard, where Esc gives the
// printout up. Looked at while a printer accepts nothing and while a command is waited for.
class PrinterWaitBreak {
 public:
  virtual ~PrinterWaitBreak() = default;
  // Descriptors to watch during the wait (-1: none); readable when there is news to look at.
  virtual int WatchFd() const = 0;
  virtual int WakeFd() const = 0;
  // Looks at what arrived; true when the wait must end now (Esc, consumed). May throw to end
  // the program (a signal from outside).
  virtual bool Check() = 0;
  // How long a wait may sleep before looking again without news (a lone Esc waiting for the
  // end of its escape-sequence delay); -1: no limit.
  virtual int CheckAgainMs() const = 0;
};

class Printer {
 public:
  virtual ~Printer() = default;
  // Starts one printout (opens the device, file or command). Throws PrinterFailure.
  virtual void Begin() = 0;
  // Hands code-page-437 text to the printer, in the destination's encoding; returns when all
  // is accepted. Throws PrinterFailure.
  virtual void Write(std::string_view bytes) = 0;
  // Ends a page of the printout: a form feed for a spooler command, nothing for a line
  // printer or a file, which get the PC printer's bytes. Throws PrinterFailure.
  virtual void EndPage() {}
  // Ends the printout (closes; a command must exit 0). Throws PrinterFailure.
  virtual void End() = 0;
  // Drops a printout that failed or was abandoned, without reporting anything.
  virtual void Abandon() noexcept = 0;

  // Watches `wait_break` during every wait from now on (nullptr: none).
  void WatchDuringWaits(PrinterWaitBreak* wait_break) { wait_break_ = wait_break; }
  PrinterWaitBreak* WaitBreak() const { return wait_break_; }

 protected:
  PrinterWaitBreak* wait_break_ = nullptr;
};

}  // namespace tp::platform
