// SPDX-License-Identifier: MIT
// How the tool's commands fail: one line for standard error and the exit status.
#pragma once

#include <stdexcept>
#include <string>

namespace tp::catalogue_tool {

inline constexpr int kExitFailure = 1;  // a file could not be read or written
inline constexpr int kExitUsage = 2;    // the command line is wrong

struct ToolError : std::runtime_error {
  ToolError(const std::string& message, int exit_status = kExitFailure)
      : std::runtime_error(message), status(exit_status) {}
  int status;
};

// A command line the tool does not understand.
inline ToolError UsageError(const std::string& message) {
  return ToolError(message, kExitUsage);
}

}  // namespace tp::catalogue_tool
