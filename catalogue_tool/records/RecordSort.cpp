// SPDX-License-Identifier: MIT
#include "catalogue_tool/records/RecordSort.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "catalogue/CatalogueRecord.h"
#include "catalogue_tool/Progress.h"
#include "catalogue_tool/ToolError.h"
#include "catalogue_tool/files/InputFile.h"
#include "catalogue_tool/files/TempFiles.h"

namespace tp::catalogue_tool {
namespace {

// For the bytes of the records held, each overwritten by the record copied in: a buffer grown
// with it is not zeroed first.
template <typename T>
struct UnzeroedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UnzeroedAllocator<U>;
  };
  UnzeroedAllocator() = default;
  template <typename U>
  explicit UnzeroedAllocator(const UnzeroedAllocator<U>&) {}
  template <typename U>
  void construct(U* at) {
    ::new (static_cast<void*>(at)) U;
  }
  template <typename U, typename... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
};
using RecordBytes = std::vector<std::uint8_t, UnzeroedAllocator<std::uint8_t>>;

constexpr std::size_t kLength = catalogue::kCatalogueRecordLength;
// Runs merged at once; more are merged in groups first, each group into one longer run.
constexpr std::size_t kFanIn = 64;
constexpr std::size_t kMinBufferBytes = 64 * 1024;
constexpr std::size_t kIoBufferBytes = 1 << 20;

ToolError SystemError(const std::string& what, const std::string& name) {
  return ToolError(what + " " + name + ": " + std::strerror(errno));
}

const std::uint8_t* NameOf(const std::uint8_t* record) {
  return record + catalogue::kFileNameOffset;
}

// A record's place in a run being sorted: its name as numbers and its place in the file.
struct SortKey {
  std::uint64_t high;
  std::uint32_t low;
  std::uint32_t index;
};

struct Run {
  int fd;
  std::int64_t count;
};

// The records a file holds, for the progress line; unknown for a pipe.
std::int64_t RecordsIn(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return Progress::kUnknown;
  return static_cast<std::int64_t>(st.st_size) / static_cast<std::int64_t>(kLength);
}

void CloseRuns(std::vector<Run>& runs) {
  for (const Run& run : runs) ::close(run.fd);
  runs.clear();
}

}  // namespace

// The merge of sorted runs: each run is read through a buffer of its own, and the run whose
// record comes first is kept on top of a heap.
class RunMerge {
 public:
  RunMerge(std::vector<Run> runs, std::size_t memory_bytes,
           int (*tie_break)(const std::uint8_t*, const std::uint8_t*))
      : runs_(std::move(runs)), tie_break_(tie_break) {
    const std::size_t buffer = std::max(memory_bytes / (runs_.size() + 1), kMinBufferBytes);
    try {
      for (const Run& run : runs_) {
        if (::lseek(run.fd, 0, SEEK_SET) != 0) throw SystemError("cannot read", "a sort run");
        readers_.emplace_back(run.fd, "a sort run", kLength, buffer);
      }
      heads_.resize(runs_.size());
      for (std::size_t i = 0; i < runs_.size(); ++i) Push(i);
    } catch (...) {
      CloseRuns(runs_);
      throw;
    }
  }
  ~RunMerge() { CloseRuns(runs_); }
  RunMerge(const RunMerge&) = delete;
  RunMerge& operator=(const RunMerge&) = delete;

  // The next record of the merge, or nullptr at the end.
  const std::uint8_t* Next() {
    if (pending_ < runs_.size()) Push(pending_);
    pending_ = runs_.size();
    if (heap_.empty()) return nullptr;
    std::pop_heap(heap_.begin(), heap_.end(), Later{this});
    pending_ = heap_.back();
    heap_.pop_back();
    return heads_[pending_];
  }

 private:
  // Orders the heap so that its top is the run whose head comes first.
  struct Later {
    const RunMerge* merge;
    bool operator()(std::size_t a, std::size_t b) const { return merge->Before(b, a); }
  };

  bool Before(std::size_t a, std::size_t b) const {
    const int order = catalogue::CompareFileNames(NameOf(heads_[a]), NameOf(heads_[b]));
    if (order != 0) return order < 0;
    if (tie_break_ != nullptr) {
      const int tie = tie_break_(heads_[a], heads_[b]);
      if (tie != 0) return tie < 0;
    }
    return a < b;  // runs stand in file order
  }

  void Push(std::size_t run) {
    heads_[run] = readers_[run].Next();
    if (heads_[run] == nullptr) return;
    heap_.push_back(run);
    std::push_heap(heap_.begin(), heap_.end(), Later{this});
  }

  std::vector<Run> runs_;
  int (*tie_break_)(const std::uint8_t*, const std::uint8_t*);
  std::vector<RecordReader> readers_;
  std::vector<const std::uint8_t*> heads_;
  std::vector<std::size_t> heap_;
  std::size_t pending_ = static_cast<std::size_t>(-1);  // the run whose head was handed out
};

struct SortedRecords::State {
  SortOptions options;
  std::int64_t count = 0;
  std::size_t spilled = 0;
  // Everything fitted: the records and their order.
  RecordBytes records;
  std::vector<SortKey> keys;
  std::size_t next_key = 0;
  // Or the runs' merge.
  std::unique_ptr<RunMerge> merge;
  const std::uint8_t* current = nullptr;

  void SortBuffered(std::size_t n) {
    keys.reserve(records.capacity() / kLength);
    keys.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      const catalogue::FileNameKey name = catalogue::FileNameKeyOf(NameOf(&records[i * kLength]));
      keys[i] = {name.high, name.low, static_cast<std::uint32_t>(i)};
    }
    const auto tie_break = options.tie_break;
    const std::uint8_t* base = records.data();
    std::sort(keys.begin(), keys.end(), [tie_break, base](const SortKey& a, const SortKey& b) {
      if (a.high != b.high) return a.high < b.high;
      if (a.low != b.low) return a.low < b.low;
      if (tie_break != nullptr) {
        const int tie =
            tie_break(base + std::size_t{a.index} * kLength, base + std::size_t{b.index} * kLength);
        if (tie != 0) return tie < 0;
      }
      return a.index < b.index;
    });
  }

  Run WriteRun(std::size_t n) {
    const int fd = AnonymousFile(options.temp_parent);
    Run run{fd, static_cast<std::int64_t>(n)};
    try {
      RecordWriter writer(fd, "a sort run in " + options.temp_parent.string(), kIoBufferBytes);
      for (std::size_t i = 0; i < n; ++i) {
        writer.Append({&records[std::size_t{keys[i].index} * kLength], kLength});
      }
      writer.Flush();
    } catch (...) {
      ::close(fd);
      throw;
    }
    ++spilled;
    return run;
  }

  // Merges groups of runs until few enough are left to merge at once.
  std::vector<Run> MergeDown(std::vector<Run> runs) {
    while (runs.size() > kFanIn) {
      if (options.progress) options.progress->Phase("merging runs", count);
      std::vector<Run> merged;
      try {
        for (std::size_t first = 0; first < runs.size(); first += kFanIn) {
          const std::size_t last = std::min(first + kFanIn, runs.size());
          if (last - first == 1) {
            merged.push_back(runs[first]);
            runs[first].fd = -1;
            continue;
          }
          std::vector<Run> group(runs.begin() + static_cast<std::ptrdiff_t>(first),
                                 runs.begin() + static_cast<std::ptrdiff_t>(last));
          for (std::size_t i = first; i < last; ++i) runs[i].fd = -1;
          Run out{AnonymousFile(options.temp_parent), 0};
          merged.push_back(out);
          RunMerge group_merge(std::move(group), options.memory_bytes, options.tie_break);
          RecordWriter writer(out.fd, "a sort run in " + options.temp_parent.string(),
                              kIoBufferBytes);
          for (const std::uint8_t* record = group_merge.Next(); record != nullptr;
               record = group_merge.Next()) {
            writer.Append({record, kLength});
            ++merged.back().count;
            if (options.progress) options.progress->Advance();
          }
          writer.Flush();
          ++spilled;
        }
      } catch (...) {
        for (Run& run : runs) {
          if (run.fd >= 0) ::close(run.fd);
        }
        CloseRuns(merged);
        throw;
      }
      runs = std::move(merged);
    }
    return runs;
  }
};

SortedRecords::SortedRecords(int fd, const std::string& name, const SortOptions& options)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.options = options;
  const std::size_t capacity =
      std::max<std::size_t>(options.memory_bytes / (kLength + sizeof(SortKey)), 2);
  std::vector<Run> runs;
  if (options.progress) options.progress->Phase(options.phase, RecordsIn(fd));
  try {
    RecordReader input(fd, name, kLength, std::min(kIoBufferBytes, capacity * kLength));
    input.WatchInput(options.max_input_bytes);
    std::size_t held = 0;
    for (const std::uint8_t* record = input.Next(); record != nullptr; record = input.Next()) {
      if (held == capacity) {
        s.SortBuffered(held);
        runs.push_back(s.WriteRun(held));
        held = 0;
      }
      // Reserved whole at once (pages are only taken as records arrive): growing by copies
      // would hold two buffers at once.
      if (s.records.size() < (held + 1) * kLength) {
        s.records.reserve(capacity * kLength);
        s.records.resize(std::min(s.records.size() + 1024 * kLength, capacity * kLength));
      }
      std::memcpy(&s.records[held * kLength], record, kLength);
      ++held;
      ++s.count;
      if (options.progress) options.progress->Advance();
    }
    if (s.count == 0) throw ToolError(name + ": the catalogue is empty");
    s.SortBuffered(held);
    if (!runs.empty()) {
      runs.push_back(s.WriteRun(held));
      RecordBytes().swap(s.records);
      std::vector<SortKey>().swap(s.keys);
      runs = s.MergeDown(std::move(runs));
      s.merge =
          std::make_unique<RunMerge>(std::move(runs), options.memory_bytes, options.tie_break);
    }
  } catch (...) {
    CloseRuns(runs);
    throw;
  }
}

SortedRecords::~SortedRecords() = default;
SortedRecords::SortedRecords(SortedRecords&&) noexcept = default;
SortedRecords& SortedRecords::operator=(SortedRecords&&) noexcept = default;

bool SortedRecords::Next() {
  State& s = *state_;
  if (s.merge) {
    s.current = s.merge->Next();
  } else if (s.next_key < s.keys.size()) {
    s.current = &s.records[std::size_t{s.keys[s.next_key++].index} * kLength];
  } else {
    s.current = nullptr;
  }
  return s.current != nullptr;
}

std::span<const std::uint8_t> SortedRecords::Record() const {
  return {state_->current, kLength};
}
std::int64_t SortedRecords::Count() const {
  return state_->count;
}
std::size_t SortedRecords::SpilledRuns() const {
  return state_->spilled;
}

SortedRecords SortCatalogue(const std::string& path, const SortOptions& options) {
  if (path == "-") return SortedRecords(STDIN_FILENO, "standard input", options);
  CheckInputFile(path, "catalogue");
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw SystemError("cannot open", path);
  try {
    SortedRecords sorted(fd, path, options);
    ::close(fd);
    return sorted;
  } catch (...) {
    ::close(fd);
    throw;
  }
}

}  // namespace tp::catalogue_tool
