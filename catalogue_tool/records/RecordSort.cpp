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
#include "catalogue_tool/records/SortRuns.h"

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
  // Without arguments the element is default-initialized, which for a byte writes nothing; the
  // standard allocator's way would zero it. This is what resize calls for new elements.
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
constexpr std::size_t kIoBufferBytes = 1 << 20;

// Reads errno, so it has to be called before any other call can change it.
ToolError SystemError(const std::string& what, const std::string& name) {
  return ToolError(what + " " + name + ": " + std::strerror(errno));
}

const std::uint8_t* NameOf(const std::uint8_t* record) {
  return record + catalogue::kFileNameOffset;
}

// A record's place in a run being sorted: its name as numbers and its place in the file.
struct SortKey {
  // Comparing high and then low as numbers stands in for comparing the names, so most comparisons
  // need not touch the records.
  std::uint64_t high;
  std::uint32_t low;
  std::uint32_t index;
};

// The records a file holds, for the progress line; unknown for a pipe.
std::int64_t RecordsIn(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return Progress::kUnknown;
  // The division drops a partial record at the end of the file.
  return static_cast<std::int64_t>(st.st_size) / static_cast<std::int64_t>(kLength);
}

// The name order, then the tie-break of the options that context points to.
int CompareRecords(const std::uint8_t* a, const std::uint8_t* b, const void* context) {
  const int order = catalogue::CompareFileNames(NameOf(a), NameOf(b));
  if (order != 0) return order;
  // context has to point to a SortOptions; Order() passes the one inside State.
  const auto tie_break = static_cast<const SortOptions*>(context)->tie_break;
  return tie_break != nullptr ? tie_break(a, b) : 0;
}

}  // namespace

// Holds one of two results: records with their sorted keys when everything fitted, or a merge over
// temporary files. Next picks between them by whether merge is set.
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

  // The order keeps a pointer to options. State lives on the heap behind a unique_ptr, so moving a
  // SortedRecords leaves that address valid.
  RunOrder Order() const { return {CompareRecords, &options}; }
  const std::uint8_t* current = nullptr;

  void SortBuffered(std::size_t n) {
    // Reserved for as many keys as the record buffer can hold, so later runs reuse the same
    // storage.
    keys.reserve(records.capacity() / kLength);
    keys.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      const catalogue::FileNameKey name = catalogue::FileNameKeyOf(NameOf(&records[i * kLength]));
      // The index is the record's place in this buffer, not in the whole file.
      keys[i] = {name.high, name.low, static_cast<std::uint32_t>(i)};
    }
    const auto tie_break = options.tie_break;
    const std::uint8_t* base = records.data();
    // Only the keys move; the records stay where they were read. std::sort does not keep equal
    // elements in order, so the index decides last and gives equal names their file order.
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

  SortRun WriteRun(std::size_t n) {
    const int fd = AnonymousFile(options.temp_parent);
    SortRun run{fd, static_cast<std::int64_t>(n)};
    try {
      RecordWriter writer(fd, "a sort run in " + options.temp_parent.string(), kIoBufferBytes);
      for (std::size_t i = 0; i < n; ++i) {
        // Follows the sorted keys, so the file holds the records in order although the buffer does
        // not.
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
};

SortedRecords::SortedRecords(int fd, const std::string& name, const SortOptions& options)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.options = options;
  // Each record costs 88 bytes and a key of 16, so the default 64 MiB holds 645,277 records. At
  // least two are held, however little memory is given.
  const std::size_t capacity =
      std::max<std::size_t>(options.memory_bytes / (kLength + sizeof(SortKey)), 2);
  std::vector<SortRun> runs;
  if (options.progress) options.progress->Phase(options.phase, RecordsIn(fd));
  try {
    RecordReader input(fd, name, kLength, std::min(kIoBufferBytes, capacity * kLength));
    input.WatchInput(options.max_input_bytes);
    std::size_t held = 0;
    for (const std::uint8_t* record = input.Next(); record != nullptr; record = input.Next()) {
      // A full buffer is written only when another record arrives. An input of exactly capacity
      // records therefore stays in memory, and the last run holds at least one record.
      if (held == capacity) {
        s.SortBuffered(held);
        runs.push_back(s.WriteRun(held));
        held = 0;
      }
      // Reserved whole at once (pages are only taken as records arrive): growing by copies
      // would hold two buffers at once.
      if (s.records.size() < (held + 1) * kLength) {
        s.records.reserve(capacity * kLength);
        // Grows by 1024 records at a time within the reserved space, never past capacity. After a
        // spill the buffer is already large enough and is simply overwritten.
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
      // Swapping with an empty vector gives the memory back before the merge takes its own share;
      // clear() would keep it.
      RecordBytes().swap(s.records);
      std::vector<SortKey>().swap(s.keys);
      runs = MergeRunsDown(std::move(runs), kLength, s.Order(), s.options, s.count, s.spilled);
      s.merge =
          std::make_unique<RunMerge>(std::move(runs), kLength, options.memory_bytes, s.Order());
    }
  } catch (...) {
    CloseRuns(runs);
    throw;
  }
}

// Defaulted here and not in the header, because unique_ptr needs the complete State to destroy it.
SortedRecords::~SortedRecords() = default;
SortedRecords::SortedRecords(SortedRecords&&) noexcept = default;
SortedRecords& SortedRecords::operator=(SortedRecords&&) noexcept = default;

bool SortedRecords::Next() {
  State& s = *state_;
  if (s.merge) {
    s.current = s.merge->Next();
  } else if (s.next_key < s.keys.size()) {
    // The keys give the order, and next_key moves on with each call.
    s.current = &s.records[std::size_t{s.keys[s.next_key++].index} * kLength];
  } else {
    s.current = nullptr;
  }
  return s.current != nullptr;
}

// Needs a call of Next that returned true; before the first call and after the end current is
// null.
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
  // Standard input is left open, as it was not opened here.
  if (path == "-") return SortedRecords(STDIN_FILENO, "standard input", options);
  CheckInputFile(path, "catalogue");
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw SystemError("cannot open", path);
  try {
    // The constructor reads the input to its end, so the descriptor can be closed before the first
    // record is taken.
    SortedRecords sorted(fd, path, options);
    ::close(fd);
    return sorted;
  } catch (...) {
    ::close(fd);
    throw;
  }
}

}  // namespace tp::catalogue_tool
