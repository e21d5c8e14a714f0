// SPDX-License-Identifier: MIT
#include "catalogue_tool/records/ListPage.h"

#include <cstdio>
#include <stdexcept>

#include "catalogue_tool/records/ListPageText.h"
#include "catalogue_tool/records/MarkupText.h"

namespace tp::catalogue_tool {
namespace {

// Builds the HTML list page in one pass over a template: the constructor copies markup and fields
// up to the records, Add appends a JSON array for each row, and Finish closes the JSON and appends
// the remaining markup. They share buffer_, which goes to the output once it holds this many
// bytes, and again at Finish. Finish has to be called, since nothing else writes out what is still
// buffered.
constexpr std::size_t kFlushBytes = 1 << 16;

// The template's text before the field {{name}} after from, and where the field ends.
std::string_view UpToField(std::string_view page, std::size_t& from, std::string_view& name) {
  const std::size_t open = page.find("{{", from);
  // With no opening braces, open is npos, so this search starts past the end and gives npos too.
  const std::size_t close = page.find("}}", open);
  if (open == std::string_view::npos || close == std::string_view::npos) {
    const std::string_view text = page.substr(from);
    // Moving from to the end stops the constructor's loop, and the empty name tells it that no
    // field follows.
    from = page.size();
    name = {};
    return text;
  }
  const std::string_view text = page.substr(from, open - from);
  // In "a{{title}}b", open is 1 and close is 8, so the name is the 5 characters from 3 and from
  // becomes 10.
  name = page.substr(open + 2, close - open - 2);
  from = close + 2;
  return text;
}

}  // namespace

std::string JsonText(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Unsigned, because where char is signed the bytes of multi-byte UTF-8 would compare as below
    // 0x20 and be escaped.
    const auto byte = static_cast<unsigned char>(text[i]);
    // U+2028 and U+2029 (E2 80 A8, E2 80 A9) end a line in older script parsers.
    if (byte == 0xE2 && i + 2 < text.size() && text[i + 1] == '\x80' &&
        (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
      out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else if (byte == '"' || byte == '\\') {
      out += '\\';
      out += static_cast<char>(byte);
    } else if (byte < 0x20 || byte == '<' || byte == '>' || byte == '&') {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else {
      out += static_cast<char>(byte);
    }
  }
  return out + '"';
}

ListPageWriter::ListPageWriter(OutputFile& out, const PageHeading& heading,
                               const std::vector<std::string>& sources)
    : out_(out) {
  const std::string_view page = kListPageTemplate;
  std::size_t at = 0;
  std::string_view name;
  while (at < page.size()) {
    buffer_ += UpToField(page, at, name);
    if (name == "title") {
      buffer_ += MarkupEscaped(heading.title);
    } else if (name == "owner") {
      for (const std::string& line : heading.lines) {
        buffer_ += "<p class=\"owner\">";
        buffer_ += MarkupEscaped(line);
        buffer_ += "</p>\n";
      }
    } else if (name == "counts") {
      buffer_ += MarkupEscaped(heading.counts);
    } else if (name == "records") {
      buffer_ += "{\"sources\":[";
      for (std::size_t i = 0; i < sources.size(); ++i) {
        if (i > 0) buffer_ += ',';
        buffer_ += JsonText(sources[i]);
      }
      buffer_ += "],\"records\":[\n";
      // A view and not a copy: the template's text has to outlive the writer.
      rest_ = page.substr(at);
      return;
    } else if (!name.empty()) {
      throw std::logic_error(std::string("the list page has an unknown field ").append(name));
    }
  }
  throw std::logic_error("the list page has no field for its records");
}

void ListPageWriter::Add(std::string_view file_name, std::string_view disk_name, std::uint64_t size,
                         std::string_view description, std::size_t source) {
  buffer_ += first_ ? "[" : ",\n[";
  first_ = false;
  buffer_ += JsonText(file_name) + ',' + JsonText(disk_name) + ',' + std::to_string(size) + ',' +
             JsonText(description) + ',' + std::to_string(source) + ']';
  if (buffer_.size() >= kFlushBytes) Flush();
}

void ListPageWriter::Finish() {
  // The remainder is written as it stands, so a field in it would show its braces on the page.
  if (rest_.find("{{") != std::string_view::npos) {
    throw std::logic_error("the list page has a field after its records");
  }
  // Closes the records array and the object that the constructor opened.
  buffer_ += "]}";
  buffer_ += rest_;
  Flush();
}

void ListPageWriter::Flush() {
  out_.Append(buffer_);
  buffer_.clear();
}

}  // namespace tp::catalogue_tool
