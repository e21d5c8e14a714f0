// SPDX-License-Identifier: MIT
// How failures and recoveries travel: as exceptions, from the failing step to the place where
// the installed error route runs, and from a route's ending to the top of the run. The
// machine's own failures (a file step, a printer line) are platform/Failures.h.
#pragma once

#include <stdexcept>

#include "platform/Failures.h"

namespace tp {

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

// An operation enters a route directly, without a failure (an empty catalogue or swap list);
// the detail says which file and why, for the run's failure log.
struct RouteEntry {
  ErrorRoute route;
  FailureDetail detail = {};
};

// The endings of the routes: a Restart with code 0, 1 or 2, or a Reenter.
struct RestartRequest {
  int code;
};
struct ReenterRequest {};

// The program's end, after Exit's prompt and key.
struct ExitRequest {};

}  // namespace tp
