// How failures and recoveries travel: as exceptions, from the failing step to the place where
// the installed error route runs, and from a route's ending to the top of the run.
#pragma once

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tp {

// A file step failed (open, length, read, write, delete, close, decode).
struct FileFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The failure of a system call on a file, from errno: "cannot read NAME: reason".
inline FileFailure SystemFileFailure(std::string_view what, std::string_view name) {
  return FileFailure(std::string(what) + " " + std::string(name) + ": " + std::strerror(errno));
}

// A line could not be sent to the printer (not ready in time, refused, input/output error).
struct PrinterFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The first run could not write the default settings file: the program ends with a message.
struct FatalFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class ErrorRoute {
  kNone,
  kFirstRun,
  kFileError,
  kFileErrorWithDiscard,
  kSwapListError,
  kPrintError,
};

// An operation enters a route directly, without a failure (an empty catalogue or swap list).
struct RouteEntry {
  ErrorRoute route;
};

// The endings of the routes: a Restart with code 0, 1 or 2, or a Reenter.
struct RestartRequest {
  int code;
};
struct ReenterRequest {};

// The program's end, after Exit's prompt and key.
struct ExitRequest {};

}  // namespace tp
