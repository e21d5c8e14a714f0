// SPDX-License-Identifier: MIT
// The records of one or more catalogues as keys sorted by content (size, CRC-32 and SHA-1
// from the sums beside them) or by name, walked a content (or a name) at a time: what the
// comparisons by content are made of. The keys wait in temporary files and are sorted in
// bounded memory (RecordSort.h); one content's copies are held at a time, in memory up to a
// fixed number and in a temporary file past it.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "catalogue_tool/ContentSums.h"
#include "catalogue_tool/files/RecordIo.h"
#include "catalogue_tool/records/CatalogueWriter.h"
#include "catalogue_tool/records/RecordSort.h"
#include "catalogue_tool/records/Sidecar.h"

namespace tp::catalogue_tool {

class Progress;

using KeyBytes = std::array<std::uint8_t, catalogue::kCatalogueRecordLength>;

// One record as a key: whose it is, where it stands, what the walk shows of it.
class KeyView {
 public:
  explicit KeyView(const std::uint8_t* key) : key_(key) {}
  std::uint8_t Member() const;
  bool HasSums() const;
  std::int64_t Index() const;     // the record's number in its catalogue, from 0
  std::string_view Name() const;  // as stored, 12 characters
  std::string_view Disk() const;  // as stored, 11 characters
  std::uint32_t Size() const;
  ContentSums Sums() const;  // of a content key
  const std::uint8_t* Bytes() const { return key_; }

 private:
  const std::uint8_t* key_;
};

// The keys of one content or one name.
class KeyGroup {
 public:
  // key_length: the keys' bytes (a record's, or a shorter key of another layout).
  explicit KeyGroup(std::filesystem::path temp_parent,
                    std::size_t key_length = catalogue::kCatalogueRecordLength);
  ~KeyGroup();
  KeyGroup(const KeyGroup&) = delete;
  KeyGroup& operator=(const KeyGroup&) = delete;

  void Add(const std::uint8_t* key);
  // Whether some keys wait in the temporary file (Held has only the first ones).
  bool Spilled() const { return spilled_ > 0; }
  bool Empty() const { return held_.empty(); }
  std::size_t HeldCount() const { return held_.size() / key_length_; }
  const std::uint8_t* HeldKey(std::size_t i) const { return &held_[i * key_length_]; }
  // Each key, held or spilled (for keys of another layout, each's own view of Bytes()).
  void ForEach(const std::function<void(KeyView)>& each);
  void Clear();

 private:
  std::filesystem::path temp_parent_;
  std::size_t key_length_;
  std::vector<std::uint8_t> held_;
  int fd_ = -1;
  std::optional<RecordWriter> writer_;
  std::int64_t spilled_ = 0;
};

// Which records get a key by name as well.
enum class NameKeys { kNone, kWithoutSums, kAll };

class ContentKeys {
 public:
  // Reads the catalogue path with its sums (none: no record has sums) as member's records,
  // checks that the sums belong to it (ToolError naming both otherwise) and returns its
  // number of records. Every record with sums gets a content key, and the records names
  // says a name key. progress, where given, is told of each record.
  std::int64_t Read(const std::string& path, SidecarReader* sums, std::uint8_t member,
                    NameKeys names, Progress* progress);
  bool AnyWithoutSums() const { return without_sums_; }
  std::int64_t WithoutSums() const { return without_sums_count_; }

  // Hands every content (or name) to each, in order, as a group of its copies.
  void ForEachContent(const SortOptions& options, const std::function<void(KeyGroup&)>& each);
  void ForEachName(const SortOptions& options, const std::function<void(KeyGroup&)>& each);

 private:
  CatalogueRecords content_, names_;
  bool without_sums_ = false;
  std::int64_t without_sums_count_ = 0;
};

// Whether every line of the sidecar of file has sums (read through once); false without one.
bool AllSummed(const std::string& file, RecordKind kind);

}  // namespace tp::catalogue_tool
