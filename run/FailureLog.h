// SPDX-License-Identifier: MIT
// The failures of one run, with what their dialogs do not say: what was being done, the DOS
// name and host path of the file (or the printer) and the system's reason. Kept until the end
// of the run, when they go to standard error, and appended to the --log file as they happen.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Failures.h"
#include "platform/ShownText.h"

namespace tp::run {

struct FailureEntry {
  std::string doing;      // "statistics", "printing HOME.SWP"
  std::string dos_name;   // "C:\ARKIVAR\ARKIVAR.DTA", empty for the printer
  std::string host_path;  // the file on the host, or the printer destination
  std::string reason;     // "cannot open: No such file or directory"
};

// A text for a terminal or a log: control characters become \xHH, so that no name or message
// can move the cursor or retitle the user's terminal. A DOS name's bytes (cp437) are code page
// 437.
using platform::Shown;

// "tradepal: DOING: DOS NAME (HOST PATH): REASON", without a line end; a part that is not known
// is left out.
std::string FailureLine(const FailureEntry& entry);

class FailureLog {
 public:
  FailureLog() = default;
  FailureLog(const FailureLog&) = delete;
  FailureLog& operator=(const FailureLog&) = delete;
  ~FailureLog();

  // Appends every failure from now on to `file` (taken over, closed at the end), each line
  // after its local time, each in one write to its descriptor (never through its buffer).
  void AppendTo(std::FILE* file) { log_ = file; }

  // What the operation about to run does; forgets the files that the one before named.
  void Doing(std::string what);
  // A file that the current operation uses: its DOS name and, once resolved, its host path.
  void Naming(std::string_view dos_name, std::string_view host_path = {});

  // Keeps a failure of the current operation. Its subject (a host path or DOS name) picks the
  // file named for it; without a subject, the one file that the operation named, if it named
  // only one. `record`, when not 0, is added to the reason.
  void Record(const FailureDetail& detail, std::int64_t record = 0);

  // The failure that ends the program, as its last line on standard error says it: appended
  // to the log only, since that line follows the kept ones there.
  void Ending(std::string_view message);

  const std::vector<FailureEntry>& Entries() const { return entries_; }
  // Writes the kept failures to `out`, one line each, oldest first.
  void WriteAll(std::FILE* out) const;

  // The most failures kept for the end of the run; later ones are counted (the log has all).
  static constexpr std::size_t kKept = 1000;

 private:
  // Appends a line to the log, after the local time, when there is a log.
  void Append(const std::string& line);

  struct Named {
    std::string dos_name;
    std::string host_path;
  };
  std::string doing_;
  std::vector<Named> named_;
  std::vector<FailureEntry> entries_;
  std::int64_t dropped_ = 0;
  std::FILE* log_ = nullptr;
  bool torn_ = false;  // the log's last line was cut short: it has no line end yet
};

}  // namespace tp::run
