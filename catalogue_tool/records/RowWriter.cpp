// SPDX-License-Identifier: MIT
#include "catalogue_tool/records/RowWriter.h"

#include <cstring>
#include <utility>

#include "catalogue_tool/records/Csv.h"
#include "catalogue_tool/records/CsvWriter.h"
#include "platform/ShownText.h"

namespace tp::catalogue_tool {

// Writes table rows as CSV or JSON Lines through one TextOut. Each cell method first calls Next,
// which puts the separator and, in JSON, the key by the cell's position, so cells have to come in
// key order and End has to close each row before another begins.
RowFormat RowFormatOf(const CommandLine& line) {
  return line.Has("json") ? RowFormat::kJson : RowFormat::kCsv;
}

RowWriter::RowWriter(TextOut& out, RowFormat format, std::vector<std::string> keys, CellStyle style)
    : out_(out), format_(format), keys_(std::move(keys)), style_(style) {
  if (format_ == RowFormat::kJson) {
    for (std::string& key : keys_) {
      std::string quoted = "\"";
      for (const char c : platform::Shown(key)) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
      }
      // Quoted and escaped once here, so that each row only copies the key and its colon.
      key = quoted + "\":";
    }
  }
}

void RowWriter::Header() {
  if (format_ == RowFormat::kJson) return;
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    if (i > 0) out_.Put(',');
    out_.Put(CsvField(platform::Shown(keys_[i])));
  }
  out_.Put('\n');
}

RowWriter& RowWriter::Stored(std::string_view field, std::size_t meaningful) {
  Next();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(field.data());
  // The default npos is cut down to the field's own width.
  const std::size_t text = std::min(meaningful, field.size());
  const std::size_t length = style_.padded ? text : TrimmedLength(bytes, text);
  // Padded, a 30-byte field with 12 meaningful bytes gives a length of 12 and 18 blanks.
  return StoredWithCare(bytes, {length, style_.padded ? field.size() - text : 0, true});
}

// Does not call Next: Stored and InRecord have already done so, and a second call would start
// another cell.
RowWriter& RowWriter::StoredWithCare(const std::uint8_t* bytes, const StoredShape& shape) {
  const std::size_t length = shape.length;
  if (format_ == RowFormat::kJson) {
    out_.Put('"');
    PutStoredText(out_, bytes, length, TextEscape::kJson);
    for (std::size_t i = 0; i < shape.blanks; ++i) out_.Put(' ');
    out_.Put('"');
    return *this;
  }
  // The cell is written straight into the output's buffer, so this size has to cover the longest
  // result; Commit then takes only what was written.
  char* to = out_.Room(4 * length + shape.blanks + 8);
  out_.Commit(CopyCsvWithCare(to, bytes, shape, style_));
  return *this;
}

RowWriter& RowWriter::Text(std::string_view text) {
  Next();
  if (format_ == RowFormat::kJson) {
    PutJsonString(out_, text);
  } else {
    out_.Put(CsvField(platform::Shown(text)));
  }
  return *this;
}

RowWriter& RowWriter::YesNo(bool yes) {
  Next();
  if (format_ == RowFormat::kJson) {
    out_.Put(yes ? "true" : "false");
  } else {
    out_.Put(yes ? "yes" : "no");
  }
  return *this;
}

RowWriter& RowWriter::Missing() {
  Next();
  // In CSV the comma from Next is enough to leave the cell empty.
  if (format_ == RowFormat::kJson) out_.Put("null");
  return *this;
}

void RowWriter::End() {
  // The opening brace comes with the first cell, so a row without cells needs both braces here.
  if (format_ == RowFormat::kJson) out_.Put(cell_ == 0 ? "{}" : "}");
  out_.Put('\n');
  cell_ = 0;
}

}  // namespace tp::catalogue_tool
