// SPDX-License-Identifier: MIT
#include "swap/PrinterService.h"

namespace tp::swap {

void PrinterService::Text(std::string_view text) {
  const int length = static_cast<int>(text.size());
  if (column_ > 1 && column_ - 1 + length > kLineWidth) EndLine();
  // Texts come from catalogues and the settings file; a control byte among them (a form
  // feed, an escape sequence, DEL) would drive the printer, so it prints as a blank.
  for (char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    line_ += byte < 32 || byte == 127 ? ' ' : ch;
  }
  column_ += length;
}

void PrinterService::MoveToColumn(int column) {
  if (column_ > column) EndLine();
  if (column_ < column) {
    line_.append(static_cast<std::size_t>(column - column_), ' ');
    column_ = column;
  }
}

void PrinterService::EndPage() {
  printer_.EndPage();
}

void PrinterService::EndLine() {
  line_ += "\r\n";
  column_ = 1;
  try {
    printer_.Write(line_);
  } catch (...) {
    line_.clear();
    throw;
  }
  line_.clear();
}

}  // namespace tp::swap
