// SPDX-License-Identifier: MIT
// The line printer as a printout drives it: texts at the print position, columns reached by
// blanks, CR LF line ends, 80-column lines. Each line is handed to the printer, and accepted,
// when it ends; a failure of the printer is a PrinterFailure.
#pragma once

#include <string>
#include <string_view>

#include "platform/Printer.h"

namespace tp::swap {

class PrinterService {
 public:
  static constexpr int kLineWidth = 80;

  explicit PrinterService(platform::Printer& printer) : printer_(printer) {}

  // Sends the text at the print position, which advances by its length; bytes 0-31 and 127
  // are sent as blanks, so no control code reaches the printer but the line ends. A text that would
  // run past column 80 is preceded by an end of line (unless the line is still empty).
  void Text(std::string_view text);
  // Blanks up to column n (from 1); an end of line first when the position is already past n.
  void MoveToColumn(int column);
  // Carriage return and line feed; the line goes to the printer. Back to column 1.
  void EndLine();
  // After a page's last line: the destination's page end (a form feed for a spooler).
  void EndPage();

  int Column() const { return column_; }

 private:
  platform::Printer& printer_;
  std::string line_;  // the bytes of the line being built
  int column_ = 1;
};

}  // namespace tp::swap
