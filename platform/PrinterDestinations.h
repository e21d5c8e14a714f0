// The printer destinations of the command line: a device, FIFO or regular file path
// (appended to), or "|COMMAND" piped to /bin/sh -c COMMAND. Without --printer: "|lp".
#pragma once

#include <unistd.h>

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Printer.h"

namespace tp::platform {

inline constexpr const char* kDefaultPrinter = "|lp";
inline constexpr std::chrono::milliseconds kPrinterTimeout{30'000};

// The printer for a destination. Nothing is opened until a printout begins. A destination
// that accepts nothing for `timeout` (a device or pipe that is not read, a command that does
// not exit after its printout) is a PrinterFailure. Ignores SIGPIPE for the process, so that
// a printer command that dies is a failed write (EPIPE), never the end of the program.
std::unique_ptr<Printer> MakePrinter(const std::string& destination,
                                     std::chrono::milliseconds timeout = kPrinterTimeout);

namespace detail {

using WriteCall = ssize_t (*)(int fd, const void* bytes, std::size_t count);

// Hands every byte to `write` (::write on fd), waiting while the destination accepts
// nothing; PrinterFailure when it fails or accepts nothing for `timeout`. A device that
// reports itself ready and still accepts nothing is retried after short pauses.
void WriteAll(int fd, std::string_view bytes, std::chrono::milliseconds timeout,
              std::string_view name, WriteCall write = ::write);

}  // namespace detail
}  // namespace tp::platform
