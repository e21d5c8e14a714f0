// SPDX-License-Identifier: MIT
// Whether a catalogue stands in the order the comparison needs: ascending by FileName,
// character by character by code, equal names allowed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "catalogue_tool/files/InputFile.h"

namespace tp::catalogue_tool {

// The first record whose name comes before the name of the record before it.
struct OutOfOrder {
  std::int64_t record;  // from 1
  std::string name;     // as stored (code page 437)
  std::string previous_name;
};

// Reads the catalogue at path once from its start ("-": standard input, at most max_input
// bytes of a stream). A partial last record is no record, or, with whole_records, a ToolError
// as one that cannot be read.
std::optional<OutOfOrder> FindFirstOutOfOrder(const std::string& path, bool whole_records = false,
                                              std::uint64_t max_input = kDefaultMaxInput);

// "record 5 ("A.TXT       ") comes before record 4 ("C.TXT       ")", names as UTF-8.
std::string DescribeOutOfOrder(const OutOfOrder& place);

}  // namespace tp::catalogue_tool
