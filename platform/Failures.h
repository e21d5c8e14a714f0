// The failures the machine reports: a file step or a printer line that did not succeed. They
// travel as exceptions from the failing step to the place where the run's error route is
// installed.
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

}  // namespace tp
