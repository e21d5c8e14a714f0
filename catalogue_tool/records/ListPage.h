// SPDX-License-Identifier: MIT
// The list page that html writes: one HTML5 file, its style and script inside it
// (catalogue_tool/records/page/, put in at build time), its records embedded once as JSON in
// a script element that does not run. Texts go in as text: HTML-escaped in the markup, and in
// the JSON with <, >, & and the line separators U+2028 and U+2029 as \u escapes, so that no
// name or description can end the element or start markup.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue_tool/files/OutputFile.h"

namespace tp::catalogue_tool {

// The page's heading, in UTF-8.
struct PageHeading {
  std::string title;
  std::vector<std::string> lines;  // under the title: who needs the files from whom
  std::string counts;              // the records and their bytes
};

// text (UTF-8) as a JSON string, quotes and all, safe inside a script element.
std::string JsonText(std::string_view text);

// Writes a page to out: the markup up to the records when made, then a record at a time,
// then the rest at Finish.
class ListPageWriter {
 public:
  // sources: the names of the catalogues and swap lists the records come from.
  ListPageWriter(OutputFile& out, const PageHeading& heading,
                 const std::vector<std::string>& sources);
  // One row; texts in UTF-8, source an index into the sources.
  void Add(std::string_view file_name, std::string_view disk_name, std::uint64_t size,
           std::string_view description, std::size_t source);
  void Finish();

 private:
  void Flush();
  OutputFile& out_;
  std::string buffer_;
  std::string_view rest_;  // the template after the records
  bool first_ = true;
};

}  // namespace tp::catalogue_tool
