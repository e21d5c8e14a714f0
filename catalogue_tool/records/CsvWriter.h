// SPDX-License-Identifier: MIT
// The fast CSV writer: a line built straight in a TextOut's buffer, a field after the other,
// for the commands that write a row a record (dump). A stored field is looked at sixteen bytes
// at a time: where every byte is printable ASCII other than a comma and a double quote (the
// common case) it is copied as it is; otherwise each byte goes through the code page 437 table
// and the field is quoted where it holds a comma or a double quote (RFC 4180), as TextCell
// writes it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "catalogue_tool/records/RecordCells.h"
#include "catalogue_tool/records/TextOut.h"

namespace tp::catalogue_tool {

// Writes a stored field of shape (which needed care) as a CSV field at to (room for 4 x its
// length and 8 more): quoted where it must be, ' first where style asks for the spreadsheet's
// guard, blanks after it where padded. Where it ends.
char* CopyCsvWithCare(char* to, const std::uint8_t* field, const StoredShape& shape,
                      const CellStyle& style);

class CsvLine {
 public:
  // The most bytes a line of a record takes: its numbers and the glyphs of its texts.
  static constexpr std::size_t kMostBytes = 512;

  CsvLine(TextOut& out, const CellStyle& style)
      : out_(out), style_(style), to_(out.Room(kMostBytes)) {}

  // (Each cell works on copies of the line's end and style: a store through a char pointer
  // could change any object, the line's own members too, which would then be read again.)
  CsvLine& Number(std::uint64_t value) {
    char* to = PutDecimal(to_, value);
    *to++ = ',';
    to_ = to;
    return *this;
  }
  CsvLine& Number(const DecimalCounter& counter) {
    char* to = to_;
    if (counter.Length() <= 8) {
      std::memcpy(to, counter.Digits(), 8);
    } else {
      std::memcpy(to, counter.Digits(), counter.Length());
    }
    to += counter.Length();
    *to++ = ',';
    to_ = to;
    return *this;
  }
  // A stored text inside a record (sixteen bytes readable from its start, at most 32 wide),
  // its first meaningful bytes the text and the rest blanks.
  CsvLine& InRecord(std::string_view field, std::size_t meaningful = std::string_view::npos) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(field.data());
    const CellStyle style = style_;
    char* to = to_;
    const StoredShape shape =
        ShapeInRecord(bytes, field.size(), meaningful, style.padded, TextEscape::kCsv);
    if (shape.care) {
      to = CopyCsvWithCare(to, bytes, shape, style);
    } else {
      if (style.spreadsheet && shape.length > 0 && IsFormulaStart(bytes[0])) *to++ = '\'';
      to = CopyPlainInRecord(to, bytes, field.size(), shape);
    }
    *to++ = ',';
    to_ = to;
    return *this;
  }
  // Ends the line (its last comma becomes the line end).
  void End() {
    to_[-1] = '\n';
    out_.Commit(to_);
  }

  // A field that a spreadsheet would take for a formula begins so.
  static bool IsFormulaStart(std::uint8_t byte) {
    return byte == '=' || byte == '+' || byte == '-' || byte == '@';
  }

 private:
  TextOut& out_;
  const CellStyle style_;
  char* to_;
};

}  // namespace tp::catalogue_tool
