// SPDX-License-Identifier: MIT
#include "support/RecordingPrinter.h"

#include "run/Failures.h"

namespace tp::test {

void RecordingPrinter::Begin() {
  ++printouts;
  jobs.emplace_back();
}

void RecordingPrinter::Write(std::string_view bytes) {
  for (char ch : bytes) {
    // The last byte received decides, so a line split over several Write calls still counts as
    // one.
    const bool line_start = received.empty() || received.back() == '\n';
    // With fail_at_line 3 this throws once two line ends are in, before the byte is stored;
    // earlier bytes stay recorded.
    if (line_start && fail_at_line != 0 && lines + 1 == fail_at_line) {
      if (fail_once) fail_at_line = 0;
      throw PrinterFailure("printer not ready");
    }
    received += ch;
    if (!jobs.empty()) jobs.back() += ch;
    if (ch == '\n') ++lines;
  }
}

void RecordingPrinter::End() {
  ++ended;
}

}  // namespace tp::test
