// SPDX-License-Identifier: MIT
// Catalogues in name order, in bounded memory whatever their size: records are sorted in runs
// that fit the memory given, runs that do not fit together are kept in temporary files, and
// the runs are merged as they are read. The order is the comparison's: ascending by FileName,
// character by character by code (CompareFileNames); equal names keep their order in the file
// unless a tie-break orders them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "catalogue_tool/files/InputFile.h"
#include "catalogue_tool/files/RecordIo.h"

namespace tp::catalogue_tool {

class Progress;

// Bytes of records (and their sort keys) held at once by one sort, unless told otherwise.
inline constexpr std::size_t kDefaultSortMemory = 64u << 20;

struct SortOptions {
  std::size_t memory_bytes = kDefaultSortMemory;
  // The most bytes read from an input that is not a file (standard input from a pipe).
  std::uint64_t max_input_bytes = kDefaultMaxInput;
  std::filesystem::path temp_parent = "/tmp";  // where runs that do not fit in memory go
  // Orders two records with equal names (negative, 0 or positive); none keeps the file order.
  int (*tie_break)(const std::uint8_t* a, const std::uint8_t* b) = nullptr;
  // Told of each record read, in a phase of this name, and of each record of a merge of runs
  // before the last one; none: nothing is told.
  Progress* progress = nullptr;
  std::string phase = "sorting runs";
};

// The records of one catalogue, read from fd to its end (name for errors), in name order.
class SortedRecords {
 public:
  SortedRecords(int fd, const std::string& name, const SortOptions& options);
  ~SortedRecords();
  SortedRecords(SortedRecords&&) noexcept;
  SortedRecords& operator=(SortedRecords&&) noexcept;

  // Moves to the next record; false at the end.
  bool Next();
  // The current record (88 bytes), valid until the next call of Next.
  std::span<const std::uint8_t> Record() const;
  // The number of records.
  std::int64_t Count() const;
  // The number of runs kept in temporary files (0 when the catalogue fitted in memory).
  std::size_t SpilledRuns() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The catalogue at path in name order: "-" is standard input; a file must exist, be a regular
// file and not be empty. ToolError when it cannot be read.
SortedRecords SortCatalogue(const std::string& path, const SortOptions& options);

}  // namespace tp::catalogue_tool
