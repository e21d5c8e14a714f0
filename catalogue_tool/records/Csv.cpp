// SPDX-License-Identifier: MIT
#include "catalogue_tool/records/Csv.h"

namespace tp::catalogue_tool {

// Returns text without special characters unchanged; otherwise quotes it and doubles inner quotes,
// so a"b becomes "a""b".
std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char ch : text) {
    if (ch == '"') out += '"';
    out += ch;
  }
  out += '"';
  return out;
}

}  // namespace tp::catalogue_tool
