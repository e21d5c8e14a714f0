// SPDX-License-Identifier: MIT
// What the sorts in bounded memory (RecordSort.h, KeySort.h) share: runs of sorted records of
// one length in temporary files, and their merge in an order of the sort's own.
#pragma once

#include <cstdint>
#include <vector>

#include "catalogue_tool/files/RecordIo.h"
#include "catalogue_tool/records/RecordSort.h"

namespace tp::catalogue_tool {

struct SortRun {
  int fd;
  std::int64_t count;
};

void CloseRuns(std::vector<SortRun>& runs);

// The order of a merge: negative, 0 or positive, as a before, like or after b; context is the
// merge's (a tie-break, say). Records alike come in the order of their runs.
struct RunOrder {
  int (*compare)(const std::uint8_t* a, const std::uint8_t* b, const void* context);
  const void* context = nullptr;
};

// The merge of sorted runs (closed with it): each run is read through a buffer of its own (a
// share of memory_bytes), and the run whose record comes first is kept on top of a heap; it
// sinks to its place once its next record is read.
class RunMerge {
 public:
  RunMerge(std::vector<SortRun> runs, std::size_t record_length, std::size_t memory_bytes,
           RunOrder order);
  ~RunMerge();
  RunMerge(const RunMerge&) = delete;
  RunMerge& operator=(const RunMerge&) = delete;

  // The next record of the merge (valid until the next call), or nullptr at the end.
  const std::uint8_t* Next();

 private:
  bool Before(std::size_t a, std::size_t b) const;
  void Sink(std::size_t at);

  std::vector<SortRun> runs_;
  RunOrder order_;
  std::vector<RecordReader> readers_;
  std::vector<const std::uint8_t*> heads_;
  std::vector<std::size_t> heap_;
  bool started_ = false;
};

// Merges groups of runs into longer runs until few enough are left to merge at once (the
// progress of options told of it, count records in all); spilled counts the runs written.
std::vector<SortRun> MergeRunsDown(std::vector<SortRun> runs, std::size_t record_length,
                                   RunOrder order, const SortOptions& options, std::int64_t count,
                                   std::size_t& spilled);

}  // namespace tp::catalogue_tool
