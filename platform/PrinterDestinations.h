// SPDX-License-Identifier: MIT
// The printer destinations of the command line: a device, FIFO or regular file path
// (appended to), or "|COMMAND" piped to /bin/sh -c COMMAND. Without --printer: the spooler,
// lp with page options.
#pragma once

#include <unistd.h>

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Printer.h"

namespace tp::platform {

// The spooler with a list page on one sheet of A4 or Letter: 12 characters and 7 lines to the
// inch put 80 columns and 66 lines inside half-inch margins (CUPS's text options).
inline constexpr const char* kDefaultPrinter =
    "|lp -s -o cpi=12 -o lpi=7 -o page-top=36 -o page-bottom=36 -o page-left=36 "
    "-o page-right=36";
inline constexpr std::chrono::milliseconds kPrinterTimeout{30'000};
// How long an ended command's group has after SIGTERM before SIGKILL.
inline constexpr std::chrono::milliseconds kPrinterGrace{1'000};

// The encoding a destination gets unless told: UTF-8 for a command, code page 437 for a path
// (a printer device, or a file, as a printer capture holds it).
PrinterEncoding DefaultEncoding(const std::string& destination);

// The printer for a destination. Nothing is opened until a printout begins. A destination
// that accepts nothing for `timeout` (a device or pipe that is not read, a command that does
// not exit after its printout) is a PrinterFailure. A command runs in a process group of its
// own, which is ended (SIGTERM, then SIGKILL) with the printout; its error output is kept for
// the failure's reason. Ignores SIGPIPE for the process, so that a printer command that dies
// is a failed write (EPIPE), never the end of the program.
std::unique_ptr<Printer> MakePrinter(const std::string& destination,
                                     std::optional<PrinterEncoding> encoding = std::nullopt,
                                     std::chrono::milliseconds timeout = kPrinterTimeout);

// Code-page-437 text in an encoding: bytes 128-255 become the UTF-8 of their glyphs; the
// rest (ASCII and the line ends) is left as it is.
std::string EncodeForPrinter(std::string_view bytes, PrinterEncoding encoding);

namespace detail {

using WriteCall = ssize_t (*)(int fd, const void* bytes, std::size_t count);

// What a wait for the printer looks after besides its own descriptor: the keyboard (Esc ends
// the wait) and a command's error output, drained so that the command never blocks on it.
struct WaitWatch {
  PrinterWaitBreak* keyboard = nullptr;
  int error_fd = -1;
  void (*drain)(void* owner) = nullptr;
  void* owner = nullptr;
};

// Hands every byte to `write` (::write on fd), waiting while the destination accepts
// nothing; PrinterFailure when it fails or accepts nothing for `timeout`. A device that
// reports itself ready and still accepts nothing is retried after short pauses.
void WriteAll(int fd, std::string_view bytes, std::chrono::milliseconds timeout,
              std::string_view name, WriteCall write = ::write, const WaitWatch& watch = {});

// Waits up to `timeout` for the child to end, without reaping it; false when it is still
// running. With use_pidfd false (or no pidfd on this system) it looks every few milliseconds.
bool AwaitExit(pid_t pid, std::chrono::milliseconds timeout, std::string_view name,
               const WaitWatch& watch = {}, bool use_pidfd = true);

}  // namespace detail
}  // namespace tp::platform
