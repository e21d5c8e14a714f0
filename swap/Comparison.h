// SPDX-License-Identifier: MIT
// Comparing the home and visitor collections into the two swap lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "run/Context.h"
#include "ui/Screen.h"

namespace tp::swap {

// What one swap list received: its records and the sum of their sizes (DecodeFileSize of each,
// added as double).
struct ListTally {
  std::int64_t files = 0;
  double total_bytes = 0;
};

// The first record out of name order that the one walk met, where it gave way to the two
// passes.
struct OutOfOrderRecord {
  bool in_home = true;      // in the home catalogue, else in the visitor's
  std::int64_t record = 0;  // from 1; the record before it has the greater name
  std::string name;         // both as stored (code page 437)
  std::string previous_name;
};

// What a comparison that ended normally wrote, for a caller that reports it.
struct ComparisonReport {
  ListTally visitor_list;  // VISITOR.SWP
  ListTally home_list;     // HOME.SWP
  std::optional<OutOfOrderRecord> out_of_order;
};

enum class ComparisonWay {
  kOneWalk,    // one merge walk over both catalogues, the two passes where they are not in order
  kTwoPasses,  // the two passes alone
};

// Writes VISITOR.SWP (the home records whose FileName the visitor catalogue lacks) and
// HOME.SWP (the other way round) afresh, showing its progress in the dialog window, then
// waits for the closing key. Installs FileErrorRouteWithDiscard; after a failure it does not
// return (a failure in the second pass leaves HOME.SWP as far as it was written). Either way
// writes the same lists, screens and failures as the two passes; the one walk reads each
// catalogue once where both are in name order, and notes in the run's failure log where one is
// not. A catalogue whose length changes while it runs is a failure.
ComparisonReport CompareCollections(run::Context& ctx, ComparisonWay way = ComparisonWay::kOneWalk);

// How far a comparison is, as row 16 of the screen shows it while it runs: the pass whose
// texts the row holds (1: the home records, as the one walk counts too; 2: the visitor
// records), the outer records done and the outer catalogue's whole records. Nothing while the
// row shows no count. For a display that tells the count in its own way (the companion tool's
// progress line), read when a frame is due.
struct ComparisonProgress {
  int pass = 1;
  std::int64_t done = 0;
  std::int64_t total = 0;
};
std::optional<ComparisonProgress> ProgressShown(const ui::Screen& screen);

// Where and how one pass shows its progress on row 16.
struct ProgressTexts {
  int label_column;
  const char* label;
  int total_column;
  const char* total_lead;
  int count_column;
};

// The lengths of the outer and inner catalogue when the comparison first opened them (0: not
// yet opened): a pass holds each catalogue to it.
struct PassLengths {
  std::uint64_t& outer;
  std::uint64_t& inner;
};

// One pass: every outer record whose FileName is not met on a forward walk of the inner
// catalogue from the last match is appended to the swap list, in outer order, and counted in
// tally.
void ComparisonPass(run::Context& ctx, std::string_view swap_list, std::string_view outer_drive,
                    std::string_view outer_path, std::string_view inner_drive,
                    std::string_view inner_path, const ProgressTexts& progress, PassLengths lengths,
                    ListTally& tally);

// The total on row 16: the record count as plain number text; a partial last record shows
// as a fraction with two decimals (" 1.14 " for 100 bytes of 88-byte records).
std::string RecordCountText(std::uint64_t length_bytes, std::size_t record_length);

}  // namespace tp::swap
