// SPDX-License-Identifier: MIT
// Which records of two catalogues the other side holds by content: a file counts as held when
// the other catalogue has a file of the same size, CRC-32 and SHA-1 under any name; a file
// without sums, or against a file without sums, by its name alone. The catalogues are read as
// they lie (no order needed); the keys are sorted in bounded memory and walked a content at a
// time: where every record of both has sums, keys of 32 bytes (KeySort.h), read in one pass
// over each catalogue and its sums (the lists read them once more); otherwise keys of a
// record's length (ContentKeys.h). What is kept in memory is a bit a record for the answer,
// and one content's copies at a time (spilled to a temporary file past a fixed number).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "catalogue_tool/records/RecordSort.h"
#include "catalogue_tool/records/Sidecar.h"

namespace tp::catalogue_tool {

// One content held under other names on the two sides (the names as stored, 12 and 11).
struct RenamedPair {
  std::string home_name, home_disk, visitor_name, visitor_disk;
  std::uint32_t size = 0, crc32 = 0;
};

// Which records of one side the other holds, by record number from 0.
class HeldRecords {
 public:
  explicit HeldRecords(std::int64_t count) : bits_(static_cast<std::size_t>(count)) {}
  bool Held(std::int64_t record) const { return bits_[static_cast<std::size_t>(record)]; }
  void Hold(std::int64_t record) { bits_[static_cast<std::size_t>(record)] = true; }
  std::int64_t Count() const { return static_cast<std::int64_t>(bits_.size()); }

 private:
  std::vector<bool> bits_;
};

struct ContentMatch {
  HeldRecords home{0}, visitor{0};
  // Contents held on both sides more often than one content's copies held in memory: their
  // pairs were not looked for.
  std::int64_t unpaired = 0;
};

// Reads both catalogues with their sidecars (either may be null: no sums), checks that each
// sidecar belongs to its catalogue (ToolError naming both otherwise) and matches them. Each
// pair of one content under two names goes to renamed, where given, content by content.
// options: the sorts' memory, temporary folder and progress.
ContentMatch MatchByContent(const std::string& home, SidecarReader* home_sums,
                            const std::string& visitor, SidecarReader* visitor_sums,
                            const SortOptions& options,
                            const std::function<void(const RenamedPair&)>& renamed);

}  // namespace tp::catalogue_tool
