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
#include "catalogue_tool/records/SortRuns.h"

namespace tp::catalogue_tool {
namespace {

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

int CompareRuns(const std::uint8_t* a, const std::uint8_t* b, const void*) {
  return CompareKeys(a, b);
}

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
  std::vector<SortRun> runs;
  std::optional<RunMerge> merge;

  ~State() { CloseRuns(runs); }

  SortRun WriteRun(const std::uint8_t* first, std::size_t n) const {
    SortRun run{AnonymousFile(options.temp_parent), static_cast<std::int64_t>(n)};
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

  void Finish() {
    sorted = true;
    if (runs.empty()) {
      SortKeys(keys.get(), held, length);
      return;
    }
    if (held > 0) SpillHeld();
    keys.reset();
    std::size_t spilled = 0;
    runs = MergeRunsDown(std::move(runs), length, {CompareRuns}, options, count, spilled);
    merge.emplace(std::move(runs), length, options.memory_bytes, RunOrder{CompareRuns});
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
