// SPDX-License-Identifier: MIT
// The rows of a command's table, as CSV (a header line of the keys, then a line a row) or as
// JSON Lines (an object a row with those keys; numbers as numbers, yes/no as true/false, an
// empty cell as null). Written through a TextOut, one cell after the other in key order.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue_tool/CommandLine.h"
#include "catalogue_tool/records/RecordCells.h"
#include "catalogue_tool/records/TextOut.h"

namespace tp::catalogue_tool {

enum class RowFormat { kCsv, kJson };

// --json gives JSON Lines; otherwise CSV.
RowFormat RowFormatOf(const CommandLine& line);

class RowWriter {
 public:
  // style: the stored texts' blanks (padded) and, in CSV, the spreadsheet's guard.
  RowWriter(TextOut& out, RowFormat format, std::vector<std::string> keys, CellStyle style = {});

  // The CSV header: the keys (as CSV fields). Nothing in JSON.
  void Header();

  // A stored text of code page 437: without the blanks that end it unless padded. With
  // meaningful, only its first meaningful bytes are text and the rest counts as blanks (a
  // description's DescLength). The field is at least eight bytes wide.
  RowWriter& Stored(std::string_view field, std::size_t meaningful = std::string_view::npos);
  // The same for a field inside a record (sixteen bytes readable from its start, at most 32
  // wide), sixteen bytes at a time: the way of commands that write a row a record.
  RowWriter& InRecord(std::string_view field, std::size_t meaningful = std::string_view::npos) {
    Next();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(field.data());
    const StoredShape shape =
        ShapeInRecord(bytes, field.size(), meaningful, style_.padded, Escape());
    if (shape.care) return StoredWithCare(bytes, shape);
    if (format_ == RowFormat::kJson) {
      out_.Put('"');
      PutPlainInRecord(out_, bytes, field.size(), shape);
      out_.Put('"');
    } else {
      if (style_.spreadsheet && shape.length > 0 && IsFormulaStart(bytes[0])) out_.Put('\'');
      PutPlainInRecord(out_, bytes, field.size(), shape);
    }
    return *this;
  }
  // A text of the host or the tool (a path, a member's name), controls shown as escapes.
  RowWriter& Text(std::string_view text);
  RowWriter& Number(std::uint64_t value) {
    Next();
    out_.PutNumber(value);
    return *this;
  }
  RowWriter& Number(const DecimalCounter& counter) {
    Next();
    out_.Put(std::string_view(counter.Digits(), counter.Length()));
    return *this;
  }
  // yes or no; true or false.
  RowWriter& YesNo(bool yes);
  // An empty cell; null.
  RowWriter& Missing();
  // Ends the row.
  void End();

  RowFormat Format() const { return format_; }

 private:
  // The comma, and in JSON the key.
  void Next() {
    if (format_ == RowFormat::kJson) {
      out_.Put(cell_ == 0 ? '{' : ',');
      if (cell_ < keys_.size()) out_.Put(keys_[cell_]);
    } else if (cell_ > 0) {
      out_.Put(',');
    }
    ++cell_;
  }
  TextEscape Escape() const {
    return format_ == RowFormat::kJson ? TextEscape::kJson : TextEscape::kCsv;
  }
  static bool IsFormulaStart(std::uint8_t byte) {
    return byte == '=' || byte == '+' || byte == '-' || byte == '@';
  }
  // A text whose bytes need glyphs or escapes (and in CSV, maybe quotes).
  RowWriter& StoredWithCare(const std::uint8_t* bytes, const StoredShape& shape);

  TextOut& out_;
  RowFormat format_;
  std::vector<std::string> keys_;  // in JSON: "\"key\":" each, ready to write
  CellStyle style_;
  std::size_t cell_ = 0;
};

}  // namespace tp::catalogue_tool
