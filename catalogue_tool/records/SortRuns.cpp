// SPDX-License-Identifier: MIT
#include "catalogue_tool/records/SortRuns.h"

#include <unistd.h>

#include <algorithm>
#include <utility>

#include "catalogue_tool/Progress.h"
#include "catalogue_tool/ToolError.h"
#include "catalogue_tool/files/TempFiles.h"

namespace tp::catalogue_tool {
namespace {

// Runs merged at once; more are merged in groups first, each group into one longer run.
constexpr std::size_t kFanIn = 64;
// This floor outranks the memory budget: 64 runs take at least 4 MiB of buffers, however small
// memory_bytes is.
constexpr std::size_t kMinBufferBytes = 64 * 1024;
constexpr std::size_t kIoBufferBytes = 1 << 20;

}  // namespace

// A descriptor of -1 marks a run whose file has passed to another owner, so it is skipped.
// Clearing the list makes a second call do nothing.
void CloseRuns(std::vector<SortRun>& runs) {
  for (const SortRun& run : runs) {
    if (run.fd >= 0) ::close(run.fd);
  }
  runs.clear();
}

RunMerge::RunMerge(std::vector<SortRun> runs, std::size_t record_length, std::size_t memory_bytes,
                   RunOrder order)
    : runs_(std::move(runs)), order_(order) {
  // One share more than there are runs is counted, which also keeps the divisor above zero when
  // there are none. With 64 runs and 65 MiB each reader gets 1 MiB.
  const std::size_t buffer = std::max(memory_bytes / (runs_.size() + 1), kMinBufferBytes);
  try {
    for (const SortRun& run : runs_) {
      if (::lseek(run.fd, 0, SEEK_SET) != 0) throw ToolError("cannot read a sort run");
      readers_.emplace_back(run.fd, "a sort run", record_length, buffer);
    }
    heads_.resize(runs_.size());
    for (std::size_t i = 0; i < runs_.size(); ++i) {
      heads_[i] = readers_[i].Next();
      if (heads_[i] != nullptr) heap_.push_back(i);
    }
    // Sinks every parent, the last one first, so that both subtrees are heaps before their parent
    // is placed. With 5 runs, i takes 1 and then 0.
    for (std::size_t i = heap_.size() / 2; i-- > 0;) Sink(i);
  } catch (...) {
    // A constructor that throws gets no destructor call, so the runs taken over must be closed
    // here.
    CloseRuns(runs_);
    throw;
  }
}

RunMerge::~RunMerge() {
  CloseRuns(runs_);
}

const std::uint8_t* RunMerge::Next() {
  // The run on top is advanced only now, one call late, because the record handed out last still
  // lay in its reader's buffer. The first call has nothing to advance.
  if (started_ && !heap_.empty()) {
    const std::size_t top = heap_.front();
    heads_[top] = readers_[top].Next();
    if (heads_[top] == nullptr) {
      heap_.front() = heap_.back();
      heap_.pop_back();
    }
    if (!heap_.empty()) Sink(0);
  }
  started_ = true;
  return heap_.empty() ? nullptr : heads_[heap_.front()];
}

bool RunMerge::Before(std::size_t a, std::size_t b) const {
  const int order = order_.compare(heads_[a], heads_[b], order_.context);
  // A tie goes to the lower run index, which keeps equal records in file order only while runs are
  // passed in that order.
  return order != 0 ? order < 0 : a < b;  // runs stand in file order
}

void RunMerge::Sink(std::size_t at) {
  const std::size_t run = heap_[at];
  for (;;) {
    std::size_t child = 2 * at + 1;
    if (child >= heap_.size()) break;
    if (child + 1 < heap_.size() && Before(heap_[child + 1], heap_[child])) ++child;
    if (!Before(heap_[child], run)) break;
    heap_[at] = heap_[child];
    at = child;
  }
  heap_[at] = run;
}

std::vector<SortRun> MergeRunsDown(std::vector<SortRun> runs, std::size_t record_length,
                                   RunOrder order, const SortOptions& options, std::int64_t count,
                                   std::size_t& spilled) {
  // Each pass merges neighbouring groups, so ties keep their order: 130 runs become groups of 64,
  // 64 and 2, hence 3 runs.
  while (runs.size() > kFanIn) {
    if (options.progress) options.progress->Phase("merging runs", count);
    std::vector<SortRun> merged;
    try {
      for (std::size_t first = 0; first < runs.size(); first += kFanIn) {
        const std::size_t last = std::min(first + kFanIn, runs.size());
        if (last - first == 1) {
          merged.push_back(runs[first]);
          // A lone last run is handed on uncopied; -1 keeps the handler below from closing its
          // descriptor twice.
          runs[first].fd = -1;
          continue;
        }
        std::vector<SortRun> group(runs.begin() + static_cast<std::ptrdiff_t>(first),
                                   runs.begin() + static_cast<std::ptrdiff_t>(last));
        for (std::size_t i = first; i < last; ++i) runs[i].fd = -1;
        merged.push_back({AnonymousFile(options.temp_parent), 0});
        RunMerge group_merge(std::move(group), record_length, options.memory_bytes, order);
        RecordWriter writer(merged.back().fd, "a sort run in " + options.temp_parent.string(),
                            kIoBufferBytes);
        for (const std::uint8_t* record = group_merge.Next(); record != nullptr;
             record = group_merge.Next()) {
          writer.Append({record, record_length});
          ++merged.back().count;
          if (options.progress) options.progress->Advance();
        }
        // Records still buffered must reach the file before the next merge reads it.
        writer.Flush();
        ++spilled;
      }
    } catch (...) {
      CloseRuns(runs);
      CloseRuns(merged);
      throw;
    }
    runs = std::move(merged);
  }
  return runs;
}

}  // namespace tp::catalogue_tool
