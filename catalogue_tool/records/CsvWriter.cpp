// SPDX-License-Identifier: MIT
#include "catalogue_tool/records/CsvWriter.h"

#include <cstring>

namespace tp::catalogue_tool {

char* CopyCsvWithCare(char* to, const std::uint8_t* field, const StoredShape& shape,
                      const CellStyle& style) {
  const std::size_t length = shape.length;
  // The glyphs of the other bytes hold neither a comma nor a double quote, nor a line end.
  const bool quoted =
      std::memchr(field, ',', length) != nullptr || std::memchr(field, '"', length) != nullptr;
  if (quoted) *to++ = '"';
  if (style.spreadsheet && length > 0 && CsvLine::IsFormulaStart(field[0])) *to++ = '\'';
  to = CopyGlyphs(to, field, length, TextEscape::kCsv);
  std::memset(to, ' ', shape.blanks);
  to += shape.blanks;
  if (quoted) *to++ = '"';
  return to;
}

}  // namespace tp::catalogue_tool
