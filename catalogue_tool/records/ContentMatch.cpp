// SPDX-License-Identifier: MIT
#include "catalogue_tool/records/ContentMatch.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <set>
#include <string_view>

#include "catalogue/CatalogueRecord.h"
#include "catalogue_tool/Progress.h"
#include "catalogue_tool/ToolError.h"
#include "catalogue_tool/files/InputFile.h"
#include "catalogue_tool/files/TempFiles.h"
#include "catalogue_tool/records/CatalogueWriter.h"

namespace tp::catalogue_tool {
namespace {

using namespace catalogue;

constexpr std::size_t kLength = kCatalogueRecordLength;
// A key as the sort takes it, an 88-byte record: where the sort reads a name (bytes 1-12) the
// key's first 12 bytes, its other 16 bytes next, then the side; what the walk needs after.
constexpr std::size_t kKeyOffset = kFileNameOffset, kKeyLength = 28;
constexpr std::size_t kSide = kKeyOffset + kKeyLength, kHasSums = kSide + 1, kIndex = kSide + 2;
constexpr std::size_t kName = 40, kDisk = kName + kFileNameLength, kSize = 64, kCrc = 68;
static_assert(kCrc + 4 <= kLength && kIndex + 8 <= kName);
// The copies of one content held in memory; more wait in a temporary file.
constexpr std::size_t kHeldMembers = 4096;
constexpr std::size_t kBufferBytes = 1 << 20;

using Key = CatalogueRecordBytes;
enum Side : std::uint8_t { kHome = 0, kVisitor = 1 };

// After the first 12 bytes of the key, the rest of it, then the side (home first).
int RestOfKey(const std::uint8_t* a, const std::uint8_t* b) {
  const std::size_t rest = kFileNameOffset + kFileNameLength;
  return std::memcmp(a + rest, b + rest, kSide + 1 - rest);
}

void PutBigEndian(std::uint8_t* out, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

std::uint32_t LittleEndianAt(const std::uint8_t* bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = 4; i-- > 0;) value = (value << 8) | bytes[i];
  return value;
}

std::uint32_t SizeOf(const std::uint8_t* record) {
  return LittleEndianAt(record + kFileSizeOffset);
}

Key KeyOf(const std::uint8_t* record, bool has_sums, Side side, std::int64_t index) {
  Key key{};
  key[kSide] = side;
  key[kHasSums] = has_sums ? 1 : 0;
  for (std::size_t i = 0; i < 8; ++i) key[kIndex + i] = static_cast<std::uint8_t>(index >> (8 * i));
  std::memcpy(&key[kName], record + kFileNameOffset, kFileNameLength);
  std::memcpy(&key[kDisk], record + kDiskNameOffset, kDiskNameLength);
  std::memcpy(&key[kSize], record + kFileSizeOffset, kFileSizeLength);
  return key;
}

// Size, CRC-32 and SHA-1, the order of the content key.
Key ContentKey(const std::uint8_t* record, const ContentSums& sums, Side side, std::int64_t index) {
  Key key = KeyOf(record, true, side, index);
  PutBigEndian(&key[kKeyOffset], SizeOf(record));
  PutBigEndian(&key[kKeyOffset + 4], sums.crc32);
  std::memcpy(&key[kKeyOffset + 8], sums.sha1.data(), sums.sha1.size());
  std::memcpy(&key[kCrc], &sums.crc32, 4);
  return key;
}

Key NameKey(const std::uint8_t* record, bool has_sums, Side side, std::int64_t index) {
  Key key = KeyOf(record, has_sums, side, index);
  std::memcpy(&key[kKeyOffset], record + kFileNameOffset, kFileNameLength);
  return key;
}

std::int64_t IndexOf(const std::uint8_t* key) {
  std::uint64_t index = 0;
  for (std::size_t i = 8; i-- > 0;) index = (index << 8) | key[kIndex + i];
  return static_cast<std::int64_t>(index);
}

std::string TextAt(const std::uint8_t* key, std::size_t offset, std::size_t length) {
  return {reinterpret_cast<const char*>(key + offset), length};
}

// The keys of one content (or one name), in memory up to kHeldMembers and in a temporary file
// past that.
class Group {
 public:
  explicit Group(std::filesystem::path temp_parent) : temp_parent_(std::move(temp_parent)) {}
  ~Group() {
    if (fd_ >= 0) ::close(fd_);
  }
  Group(const Group&) = delete;
  Group& operator=(const Group&) = delete;

  void Add(const std::uint8_t* key) {
    if (held_.size() < kHeldMembers) {
      Key copy;
      std::memcpy(copy.data(), key, kLength);
      held_.push_back(copy);
      return;
    }
    if (fd_ < 0) {
      fd_ = AnonymousFile(temp_parent_);
      writer_.emplace(fd_, "a temporary file", kBufferBytes);
    }
    writer_->Append({key, kLength});
    ++spilled_;
  }
  bool Spilled() const { return spilled_ > 0; }
  bool Empty() const { return held_.empty(); }
  const std::vector<Key>& Held() const { return held_; }

  template <typename F>
  void ForEach(F each) {
    for (const Key& key : held_) each(key.data());
    if (spilled_ == 0) return;
    writer_->Flush();
    if (::lseek(fd_, 0, SEEK_SET) != 0) throw ToolError("cannot read a temporary file");
    RecordReader reader(fd_, "a temporary file", kLength, kBufferBytes);
    for (const std::uint8_t* key = reader.Next(); key != nullptr; key = reader.Next()) each(key);
  }

  void Clear() {
    held_.clear();
    if (spilled_ == 0) return;
    spilled_ = 0;
    if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) {
      throw ToolError("cannot shorten a temporary file");
    }
  }

 private:
  std::filesystem::path temp_parent_;
  std::vector<Key> held_;
  int fd_ = -1;
  std::optional<RecordWriter> writer_;
  std::int64_t spilled_ = 0;
};

// Hands each run of keys that are equal in their first 28 bytes to done, as a Group.
template <typename F>
void WalkGroups(CatalogueRecords& keys, const SortOptions& options, F done) {
  if (keys.Count() == 0) return;
  SortedRecords sorted = keys.Sorted(options);
  Group group(options.temp_parent);
  Key first{};
  while (sorted.Next()) {
    const std::uint8_t* key = sorted.Record().data();
    if (!group.Empty() && std::memcmp(key + kKeyOffset, &first[kKeyOffset], kKeyLength) != 0) {
      done(group);
      group.Clear();
    }
    if (group.Empty()) std::memcpy(first.data(), key, kLength);
    group.Add(key);
    if (options.progress) options.progress->Advance();
  }
  if (!group.Empty()) done(group);
}

// Reads one side's catalogue and sums into the keys; the number of its records.
std::int64_t ReadSide(const std::string& path, SidecarReader* sums, Side side,
                      CatalogueRecords& content_keys, CatalogueRecords& name_keys,
                      bool& any_without_sums, Progress* progress) {
  CheckInputFile(path, "catalogue");
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw ToolError(path + ": cannot open: " + SystemReason());
  NamesDigest digest(RecordKind::kCatalogue);
  try {
    RecordReader input(fd, path, kLength, kBufferBytes);
    input.WatchInput(kDefaultMaxInput);
    if (progress) {
      progress->Phase(
          side == kHome ? "reading the home catalogue" : "reading the visitor catalogue",
          sums ? sums->Count() : Progress::kUnknown);
    }
    for (const std::uint8_t* record = input.Next(); record != nullptr; record = input.Next()) {
      const std::int64_t index = digest.Count();
      digest.Add(record);
      if (sums && digest.Count() > sums->Count()) break;  // refused below
      const RecordSums known = sums ? sums->Next() : RecordSums{};
      if (known.sums) {
        content_keys.Add(ContentKey(record, *known.sums, side, index));
      } else {
        any_without_sums = true;
      }
      name_keys.Add(NameKey(record, known.sums.has_value(), side, index));
      if (progress) progress->Advance();
    }
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
  if (sums) sums->CheckBinding(digest);
  return digest.Count();
}

// The pairs of one content under other names: each home copy whose name the visitor's copies
// lack with a visitor copy of another name, and each visitor copy of a name the home copies
// lack likewise (each pair once).
void PairRenamed(const Group& group, const std::function<void(const RenamedPair&)>& renamed) {
  std::set<std::string> names[2];
  const Key* first[2] = {nullptr, nullptr};
  for (const Key& key : group.Held()) {
    const auto side = key[kSide];
    names[side].insert(TextAt(key.data(), kName, kFileNameLength));
    if (!first[side]) first[side] = &key;
  }
  const Key* unmatched[2] = {nullptr, nullptr};
  for (const Key& key : group.Held()) {
    const auto side = key[kSide];
    if (!unmatched[side] && !names[1 - side].contains(TextAt(key.data(), kName, kFileNameLength))) {
      unmatched[side] = &key;
    }
  }
  const auto pair = [&](const Key& home, const Key& visitor) {
    RenamedPair row;
    row.home_name = TextAt(home.data(), kName, kFileNameLength);
    row.home_disk = TextAt(home.data(), kDisk, kDiskNameLength);
    row.visitor_name = TextAt(visitor.data(), kName, kFileNameLength);
    row.visitor_disk = TextAt(visitor.data(), kDisk, kDiskNameLength);
    row.size = LittleEndianAt(&home[kSize]);
    std::memcpy(&row.crc32, &home[kCrc], 4);
    renamed(row);
  };
  for (const Key& key : group.Held()) {
    const std::string name = TextAt(key.data(), kName, kFileNameLength);
    if (key[kSide] == kHome && !names[kVisitor].contains(name)) {
      pair(key, unmatched[kVisitor] ? *unmatched[kVisitor] : *first[kVisitor]);
    } else if (key[kSide] == kVisitor && !names[kHome].contains(name) &&
               !(unmatched[kHome] && &key == unmatched[kVisitor])) {
      pair(unmatched[kHome] ? *unmatched[kHome] : *first[kHome], key);
    }
  }
}

}  // namespace

ContentMatch MatchByContent(const std::string& home, SidecarReader* home_sums,
                            const std::string& visitor, SidecarReader* visitor_sums,
                            const SortOptions& options,
                            const std::function<void(const RenamedPair&)>& renamed) {
  CatalogueRecords content_keys, name_keys;
  bool without_sums = false;
  const std::int64_t home_count =
      ReadSide(home, home_sums, kHome, content_keys, name_keys, without_sums, options.progress);
  const std::int64_t visitor_count = ReadSide(visitor, visitor_sums, kVisitor, content_keys,
                                              name_keys, without_sums, options.progress);
  ContentMatch match{HeldRecords(home_count), HeldRecords(visitor_count)};
  HeldRecords* held[2] = {&match.home, &match.visitor};
  SortOptions sort = options;
  sort.tie_break = RestOfKey;
  sort.phase = "sorting the sums";
  WalkGroups(content_keys, sort, [&](Group& group) {
    std::int64_t copies[2] = {0, 0};
    group.ForEach([&](const std::uint8_t* key) { ++copies[key[kSide]]; });
    if (copies[kHome] == 0 || copies[kVisitor] == 0) return;
    group.ForEach([&](const std::uint8_t* key) { held[key[kSide]]->Hold(IndexOf(key)); });
    // Empty files are all one content: no pair of them says anything.
    if (renamed && !group.Spilled() && LittleEndianAt(&group.Held().front()[kSize]) > 0) {
      PairRenamed(group, renamed);
    }
  });
  // A file without sums, or against one without sums, counts as held by its name.
  if (!without_sums) return match;
  sort.phase = "sorting the names";
  WalkGroups(name_keys, sort, [&](Group& group) {
    std::int64_t copies[2] = {0, 0}, unsummed[2] = {0, 0};
    group.ForEach([&](const std::uint8_t* key) {
      ++copies[key[kSide]];
      if (key[kHasSums] == 0) ++unsummed[key[kSide]];
    });
    group.ForEach([&](const std::uint8_t* key) {
      const int other = 1 - key[kSide];
      if (key[kHasSums] ? unsummed[other] > 0 : copies[other] > 0) {
        held[key[kSide]]->Hold(IndexOf(key));
      }
    });
  });
  return match;
}

}  // namespace tp::catalogue_tool
