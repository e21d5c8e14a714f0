// SPDX-License-Identifier: MIT
// A printer that keeps every byte of every printout, and can fail on cue: at the start of a
// chosen printout line (counted from 1 over the whole run), as a switched-off printer would.
#pragma once

#include <string>
#include <vector>

#include "platform/Printer.h"

namespace tp::test {

class RecordingPrinter final : public platform::Printer {
 public:
  void Begin() override;
  void Write(std::string_view bytes) override;
  void End() override;
  void Abandon() noexcept override { ++abandoned; }

  std::string received;           // every byte accepted, all printouts together
  std::vector<std::string> jobs;  // the bytes of each printout, one per Begin
  int printouts = 0;              // Begin calls
  int ended = 0;                  // End calls
  int abandoned = 0;
  int lines = 0;           // line ends accepted
  int fail_at_line = 0;    // 0: never fail; k: the write that would start line k fails
  bool fail_once = false;  // true: after its failure the printer works again (switched on)
};

}  // namespace tp::test
