// SPDX-License-Identifier: MIT
// How far a long command is. When standard error is a terminal, one line there tells the
// phase, what is done of the total where it is known, a percentage and the time left once it
// can be estimated; it rewrites itself at most ten times a second and is erased when the
// command ends, so that only the usual summary stays. Anything else the tool writes to the
// terminal meanwhile first erases it; the next update draws it again. --progress forces it
// (to a file or pipe as one line per update), --no-progress turns it off.
//
// A command counts its work with Advance, which costs an addition and a comparison: the
// clock is looked at only every so many units, and only an update that is due is written.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "catalogue_tool/CommandLine.h"

namespace tp::catalogue_tool {

// The line for a phase: "sorting runs: 1,234,567 of 10,000,000 records, 12%, 0:08 left", or
// without a total (negative) "sorting runs: 1,234,567 records"; the time left when given.
std::string ProgressText(std::string_view phase, std::int64_t done, std::int64_t total,
                         std::string_view unit, std::optional<std::chrono::seconds> left);

class Progress {
 public:
  static constexpr std::int64_t kUnknown = -1;

  // The command's line decides: --progress, --no-progress, else on when err is the tool's own
  // standard error and that is a terminal (the tool refuses a line with both). out is the command's
  // output: when it is the same terminal, what is written there erases the line too.
  Progress(const CommandLine& line, std::ostream& out, std::ostream& err);
  // Erases the line and gives the streams back.
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // A new phase: its name, the units it has to do (kUnknown when not known), what they are,
  // and how many units pass between looks at the clock.
  void Phase(std::string name, std::int64_t total = kUnknown, std::string unit = "records",
             std::int64_t look_every = 1024);
  // Another count units done.
  void Advance(std::int64_t count = 1) {
    done_ += count;
    if (done_ >= next_look_) Look();
  }
  // Erases the line for good: no more updates (before a command's closing lines).
  void End();

  // Erases the line from the terminal, if it is shown; the next update draws it again.
  void Clear();

 private:
  using Clock = std::chrono::steady_clock;
  class ClearingBuffer;

  void Look();
  void Show(Clock::time_point now);

  bool on_ = false;
  bool terminal_ = false;  // rewrites one line; otherwise a line per update
  std::ostream& out_;
  std::ostream& err_;
  std::streambuf* err_target_ = nullptr;  // where the line goes
  std::streambuf* out_target_ = nullptr;  // set while out goes through a ClearingBuffer
  std::unique_ptr<ClearingBuffer> err_buffer_, out_buffer_;
  std::size_t shown_ = 0;  // the length of the line on the terminal; 0: none

  std::string phase_, unit_;
  std::int64_t done_ = 0, total_ = kUnknown, look_every_ = 1024;
  std::int64_t next_look_;
  Clock::time_point phase_start_, next_update_;
};

}  // namespace tp::catalogue_tool
