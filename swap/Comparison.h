// Comparing the home and visitor collections into the two swap lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "run/Context.h"

namespace tp::swap {

// Writes VISITOR.SWP (the home records whose FileName the visitor catalogue lacks) and
// HOME.SWP (the other way round) afresh, showing its progress in the dialog window, then
// waits for the closing key. Installs FileErrorRouteWithDiscard; after a failure it does not
// return (a failure in the second pass leaves HOME.SWP as far as it was written).
void CompareCollections(run::Context& ctx);

// Where and how one pass shows its progress on row 16.
struct ProgressTexts {
  int label_column;
  const char* label;
  int total_column;
  const char* total_lead;
  int count_column;
};

// One pass: every outer record whose FileName is not met on a forward walk of the inner
// catalogue from the last match is appended to the swap list, in outer order.
void ComparisonPass(run::Context& ctx, std::string_view swap_list, std::string_view outer_drive,
                    std::string_view outer_path, std::string_view inner_drive,
                    std::string_view inner_path, const ProgressTexts& progress);

// The total on row 16: the record count as plain number text; a partial last record shows
// as a fraction with two decimals (" 1.14 " for 100 bytes of 88-byte records).
std::string RecordCountText(std::uint64_t length_bytes, std::size_t record_length);

}  // namespace tp::swap
