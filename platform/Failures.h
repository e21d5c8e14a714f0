// SPDX-License-Identifier: MIT
// The failures the machine reports: a file step or a printer line that did not succeed. They
// travel as exceptions from the failing step to the place where the run's error route is
// installed. Each keeps apart what it was on (a file or a printer) and the system's reason, so
// that the run's failure log can name both.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tp {

// What a failure was on and why, besides its one-line text.
struct FailureDetail {
  std::string subject;  // the file (host path or DOS name) or printer, when known
  std::string reason;   // the step and the system's reason, without the subject
};

// A file step failed (open, length, read, write, delete, close, decode).
struct FileFailure : std::runtime_error {
  // A failure whose text is its whole reason ("description length 31 above 30").
  explicit FileFailure(const std::string& reason)
      : std::runtime_error(reason), detail{{}, reason} {}
  // "STEP SUBJECT: WHY", e.g. "cannot open /a/b: No such file or directory".
  FileFailure(std::string_view step, std::string_view subject, std::string_view why)
      : std::runtime_error(std::string(step) + " " + std::string(subject) + ": " +
                           std::string(why)),
        detail{std::string(subject), std::string(step) + ": " + std::string(why)} {}

  FailureDetail detail;
  std::int64_t record = 0;  // the record whose reading or decoding failed, when known
};

// The failure of a system call on a file, from errno: "cannot read NAME: reason".
inline FileFailure SystemFileFailure(std::string_view what, std::string_view name) {
  return FileFailure(what, name, std::strerror(errno));
}

// A line could not be sent to the printer (not ready in time, refused, input/output error),
// or the printer command failed.
struct PrinterFailure : std::runtime_error {
  explicit PrinterFailure(const std::string& reason)
      : std::runtime_error(reason), detail{{}, reason} {}
  // "PRINTER: WHY", e.g. "|lp: exit status 1; lp: Error - No default destination.".
  PrinterFailure(std::string_view printer, std::string_view why)
      : std::runtime_error(std::string(printer) + ": " + std::string(why)),
        detail{std::string(printer), std::string(why)} {}

  FailureDetail detail;
};

}  // namespace tp
