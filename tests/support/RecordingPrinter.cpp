#include "support/RecordingPrinter.h"

#include "app/Failures.h"

namespace tp::test {

void RecordingPrinter::Begin() { ++printouts; }

void RecordingPrinter::Write(std::string_view bytes) {
  for (char ch : bytes) {
    const bool line_start = received.empty() || received.back() == '\n';
    if (line_start && fail_at_line != 0 && lines + 1 == fail_at_line) {
      throw PrinterFailure("printer not ready");
    }
    received += ch;
    if (ch == '\n') ++lines;
  }
}

void RecordingPrinter::End() { ++ended; }

}  // namespace tp::test
