// SPDX-License-Identifier: MIT
#include "catalogue_tool/records/RowWriter.h"

#include <cstring>
#include <utility>

#include "catalogue_tool/records/Csv.h"
#include "platform/ShownText.h"

namespace tp::catalogue_tool {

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

void RowWriter::Next() {
  if (format_ == RowFormat::kJson) {
    out_.Put(cell_ == 0 ? '{' : ',');
    if (cell_ < keys_.size()) out_.Put(keys_[cell_]);
  } else if (cell_ > 0) {
    out_.Put(',');
  }
  ++cell_;
}

RowWriter& RowWriter::Stored(std::string_view field, std::size_t meaningful) {
  Next();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(field.data());
  const std::size_t text = std::min(meaningful, field.size());
  const std::size_t length = style_.padded ? text : TrimmedLength(bytes, text);
  const std::size_t blanks = style_.padded ? field.size() - text : 0;
  if (format_ == RowFormat::kJson) {
    out_.Put('"');
    PutStoredText(out_, bytes, length, TextEscape::kJson);
    for (std::size_t i = 0; i < blanks; ++i) out_.Put(' ');
    out_.Put('"');
    return *this;
  }
  // Quoted where it holds a comma or a double quote: the glyphs of the other bytes hold
  // neither, nor a line end. A field that a spreadsheet would run gets a ' first.
  const bool care = NeedsCare(bytes, length, TextEscape::kCsv);
  const bool quoted =
      care && (std::memchr(bytes, ',', length) != nullptr || std::memchr(bytes, '"', length));
  if (quoted) out_.Put('"');
  if (style_.spreadsheet && length > 0 && std::strchr("=+-@", bytes[0]) && bytes[0] != 0) {
    out_.Put('\'');
  }
  if (care) {
    PutGlyphs(out_, bytes, length, TextEscape::kCsv);
  } else {
    PutPlainText(out_, bytes, length);
  }
  for (std::size_t i = 0; i < blanks; ++i) out_.Put(' ');
  if (quoted) out_.Put('"');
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

RowWriter& RowWriter::Number(std::uint64_t value) {
  Next();
  out_.PutNumber(value);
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
  if (format_ == RowFormat::kJson) out_.Put("null");
  return *this;
}

void RowWriter::End() {
  if (format_ == RowFormat::kJson) out_.Put(cell_ == 0 ? "{}" : "}");
  out_.Put('\n');
  cell_ = 0;
}

}  // namespace tp::catalogue_tool
