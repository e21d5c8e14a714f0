// SPDX-License-Identifier: MIT
#include "catalogue_tool/records/KeySort.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "catalogue_tool/Progress.h"
#include "catalogue_tool/ToolError.h"
#include "catalogue_tool/files/RecordIo.h"
#include "catalogue_tool/files/TempFiles.h"

namespace tp::catalogue_tool {
namespace {

// Runs merged at once; more are merged in groups first, each group into one longer run.
constexpr std::size_t kFanIn = 64;
constexpr std::size_t kMinBufferBytes = 64 * 1024;
constexpr std::size_t kIoBufferBytes = 1 << 20;
// Below this many keys a part of the radix sort is left to a comparison sort.
constexpr std::ptrdiff_t kSmallPart = 48;
constexpr std::size_t kLargePage = 2u << 20;

template <std::size_t N>
using Key = std::array<std::uint8_t, N>;

// The order of two keys by their first 32 bytes, which tell every key apart (a key's member
// and record number end them), as four big-endian words: memcmp, inline.
int CompareKeys(const std::uint8_t* a, const std::uint8_t* b) {
  for (std::size_t at = 0; at < 32; at += 8) {
    std::uint64_t x = 0, y = 0;
    std::memcpy(&x, a + at, 8);
    std::memcpy(&y, b + at, 8);
    if (x != y) {
      if constexpr (std::endian::native == std::endian::little) {
        x = __builtin_bswap64(x);
        y = __builtin_bswap64(y);
      }
      return x < y ? -1 : 1;
    }
  }
  return 0;
}

template <std::size_t N>
bool KeyBefore(const Key<N>& a, const Key<N>& b) {
  return CompareKeys(a.data(), b.data()) < 0;
}

// Sorts keys in place a byte at a time from byte (those before it are equal in all of them):
// each byte's 256 parts are put in place by swaps, and each part sorted by the next byte.
template <std::size_t N>
void RadixSort(Key<N>* first, Key<N>* last, std::size_t byte) {
  while (last - first >= kSmallPart && byte < N) {
    std::array<std::size_t, 256> count{};
    for (const Key<N>* key = first; key != last; ++key) ++count[(*key)[byte]];
    if (count[(*first)[byte]] == static_cast<std::size_t>(last - first)) {
      ++byte;  // one part: nothing to move at this byte
      continue;
    }
    std::array<std::size_t, 256> next{}, end{};
    std::size_t at = 0;
    for (std::size_t b = 0; b < 256; ++b) {
      next[b] = at;
      at += count[b];
      end[b] = at;
    }
    for (std::size_t b = 0; b < 256; ++b) {
      while (next[b] < end[b]) {
        Key<N> key = first[next[b]];
        std::uint8_t to = key[byte];
        while (to != b) {
          std::swap(key, first[next[to]++]);
          to = key[byte];
        }
        first[next[b]++] = key;
      }
    }
    Key<N>* part = first;
    for (std::size_t b = 0; b < 256; ++b) {
      if (count[b] > 1) RadixSort<N>(part, part + count[b], byte + 1);
      part += count[b];
    }
    return;
  }
  std::sort(first, last, KeyBefore<N>);
}

void SortKeys(std::uint8_t* keys, std::size_t count, std::size_t length) {
  if (length == 32) {
    auto* first = reinterpret_cast<Key<32>*>(keys);
    RadixSort<32>(first, first + count, 0);
  } else if (length == 56) {
    auto* first = reinterpret_cast<Key<56>*>(keys);
    RadixSort<56>(first, first + count, 0);
  } else {
    throw ToolError("a sort key of an unexpected length");
  }
}

struct Run {
  int fd;
  std::int64_t count;
};

void CloseRuns(std::vector<Run>& runs) {
  for (const Run& run : runs) {
    if (run.fd >= 0) ::close(run.fd);
  }
  runs.clear();
}

// The merge of sorted runs: each run read through a buffer of its own, the run whose key
// comes first on top of a heap (equal keys, which a key's record number rules out, by run).
// The run whose key was handed out sinks to its place once its next key is read.
class KeyMerge {
 public:
  KeyMerge(std::vector<Run> runs, std::size_t length, std::size_t memory_bytes)
      : runs_(std::move(runs)) {
    const std::size_t buffer = std::max(memory_bytes / (runs_.size() + 1), kMinBufferBytes);
    try {
      for (const Run& run : runs_) {
        if (::lseek(run.fd, 0, SEEK_SET) != 0) throw ToolError("cannot read a sort run");
        readers_.emplace_back(run.fd, "a sort run", length, buffer);
      }
      heads_.resize(runs_.size());
      for (std::size_t i = 0; i < runs_.size(); ++i) {
        heads_[i] = readers_[i].Next();
        if (heads_[i] != nullptr) heap_.push_back(i);
      }
      for (std::size_t i = heap_.size() / 2; i-- > 0;) Sink(i);
    } catch (...) {
      CloseRuns(runs_);
      throw;
    }
  }
  ~KeyMerge() { CloseRuns(runs_); }
  KeyMerge(const KeyMerge&) = delete;
  KeyMerge& operator=(const KeyMerge&) = delete;

  const std::uint8_t* Next() {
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

 private:
  bool Before(std::size_t a, std::size_t b) const {
    const int order = CompareKeys(heads_[a], heads_[b]);
    return order != 0 ? order < 0 : a < b;
  }

  void Sink(std::size_t at) {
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

  std::vector<Run> runs_;
  std::vector<RecordReader> readers_;
  std::vector<const std::uint8_t*> heads_;
  std::vector<std::size_t> heap_;
  bool started_ = false;
};

}  // namespace

struct SortedKeys::State {
  std::size_t length;
  SortOptions options;
  std::size_t capacity;
  // Pages are taken only as keys arrive, in large pages where the system gives them (a
  // fault for every 4 KiB of 64 MiB of keys cost a tenth of the sort).
  struct Free {
    void operator()(std::uint8_t* bytes) const { std::free(bytes); }
  };
  std::unique_ptr<std::uint8_t[], Free> keys;
  std::size_t held = 0, next = 0;
  std::int64_t count = 0;
  bool sorted = false;
  std::vector<Run> runs;
  std::optional<KeyMerge> merge;

  ~State() { CloseRuns(runs); }

  Run WriteRun(const std::uint8_t* first, std::size_t n) const {
    Run run{AnonymousFile(options.temp_parent), static_cast<std::int64_t>(n)};
    try {
      RecordWriter writer(run.fd, "a sort run in " + options.temp_parent.string(), kIoBufferBytes);
      // A buffer's worth at a time: the writer would take the whole run into its buffer.
      for (std::size_t at = 0; at < n * length; at += kIoBufferBytes) {
        writer.Append({first + at, std::min(kIoBufferBytes, n * length - at)});
      }
      writer.Flush();
    } catch (...) {
      ::close(run.fd);
      throw;
    }
    return run;
  }

  void SpillHeld() {
    SortKeys(keys.get(), held, length);
    runs.push_back(WriteRun(keys.get(), held));
    held = 0;
  }

  // Merges groups of runs until few enough are left to merge at once.
  void MergeDown() {
    while (runs.size() > kFanIn) {
      if (options.progress) options.progress->Phase("merging runs", count);
      std::vector<Run> merged;
      try {
        for (std::size_t first = 0; first < runs.size(); first += kFanIn) {
          const std::size_t last = std::min(first + kFanIn, runs.size());
          std::vector<Run> group(runs.begin() + static_cast<std::ptrdiff_t>(first),
                                 runs.begin() + static_cast<std::ptrdiff_t>(last));
          for (std::size_t i = first; i < last; ++i) runs[i].fd = -1;
          merged.push_back({AnonymousFile(options.temp_parent), 0});
          KeyMerge group_merge(std::move(group), length, options.memory_bytes);
          RecordWriter writer(merged.back().fd, "a sort run in " + options.temp_parent.string(),
                              kIoBufferBytes);
          for (const std::uint8_t* key = group_merge.Next(); key != nullptr;
               key = group_merge.Next()) {
            writer.Append({key, length});
            ++merged.back().count;
            if (options.progress) options.progress->Advance();
          }
          writer.Flush();
        }
      } catch (...) {
        CloseRuns(merged);
        throw;
      }
      CloseRuns(runs);
      runs = std::move(merged);
    }
  }

  void Finish() {
    sorted = true;
    if (runs.empty()) {
      SortKeys(keys.get(), held, length);
      return;
    }
    if (held > 0) SpillHeld();
    keys.reset();
    MergeDown();
    merge.emplace(std::move(runs), length, options.memory_bytes);
    runs.clear();
  }
};

SortedKeys::SortedKeys(std::size_t key_length, const SortOptions& options)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.length = key_length;
  s.options = options;
  s.capacity = std::max<std::size_t>(options.memory_bytes / key_length, 2);
}

SortedKeys::~SortedKeys() = default;

void SortedKeys::Add(const std::uint8_t* key) {
  State& s = *state_;
  if (!s.keys) {
    const std::size_t bytes = (s.capacity * s.length + kLargePage - 1) / kLargePage * kLargePage;
    s.keys.reset(static_cast<std::uint8_t*>(std::aligned_alloc(kLargePage, bytes)));
    if (!s.keys) throw std::bad_alloc();
    ::madvise(s.keys.get(), bytes, MADV_HUGEPAGE);
  }
  if (s.held == s.capacity) s.SpillHeld();
  std::memcpy(&s.keys[s.held * s.length], key, s.length);
  ++s.held;
  ++s.count;
}

std::int64_t SortedKeys::Count() const {
  return state_->count;
}

const std::uint8_t* SortedKeys::Next() {
  State& s = *state_;
  if (!s.sorted) s.Finish();
  if (s.merge) return s.merge->Next();
  if (s.next == s.held) return nullptr;
  return &s.keys[s.length * s.next++];
}

}  // namespace tp::catalogue_tool
