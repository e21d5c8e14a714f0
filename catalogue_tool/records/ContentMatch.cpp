// SPDX-License-Identifier: MIT
#include "catalogue_tool/records/ContentMatch.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <optional>
#include <set>
#include <string>

#include "catalogue/CatalogueRecord.h"
#include "catalogue_tool/Progress.h"
#include "catalogue_tool/ToolError.h"
#include "catalogue_tool/files/InputFile.h"
#include "catalogue_tool/files/RecordIo.h"
#include "catalogue_tool/records/ContentKeys.h"
#include "catalogue_tool/records/KeySort.h"

namespace tp::catalogue_tool {
namespace {

enum Side : std::uint8_t { kHome = 0, kVisitor = 1 };

constexpr std::size_t kBufferBytes = 1 << 20;

// A key of the comparison where every record has sums, 32 bytes: the size and CRC-32 (big
// endian), the SHA-1, then the member (the top bit) and the record number (big endian), so
// that the keys' byte order is that of the content keys (ContentKeys.h). With the renamed
// pairs asked for, the name and disk as stored follow (not part of the order: the record
// number already tells every key apart).
constexpr std::size_t kOrderLength = 32, kNamedLength = 56;
constexpr std::size_t kContentLength = 28, kPlace = 28, kName = 32;
constexpr std::size_t kDisk = kName + catalogue::kFileNameLength;
static_assert(kDisk + catalogue::kDiskNameLength <= kNamedLength);
constexpr std::int64_t kMostRecords = std::int64_t{1} << 31;

std::uint32_t BigEndianAt(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
         std::uint32_t{bytes[2]} << 8 | bytes[3];
}

void PutBigEndian(std::uint8_t* out, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

class CompactView {
 public:
  explicit CompactView(const std::uint8_t* key) : key_(key) {}
  std::uint8_t Member() const { return key_[kPlace] >> 7; }
  std::int64_t Index() const { return BigEndianAt(key_ + kPlace) & 0x7fffffffu; }
  std::string_view Name() const {
    return {reinterpret_cast<const char*>(key_ + kName), catalogue::kFileNameLength};
  }
  std::string_view Disk() const {
    return {reinterpret_cast<const char*>(key_ + kDisk), catalogue::kDiskNameLength};
  }
  std::uint32_t Size() const { return BigEndianAt(key_); }
  ContentSums Sums() const {
    ContentSums sums;
    sums.crc32 = BigEndianAt(key_ + 4);
    std::memcpy(sums.sha1.data(), key_ + 8, sums.sha1.size());
    return sums;
  }

 private:
  const std::uint8_t* key_;
};

// The pairs of one content under other names: each home copy whose name the visitor's copies
// lack with a visitor copy of another name, and each visitor copy of a name the home copies
// lack likewise (each pair once). View reads the group's keys.
template <class View>
void PairRenamed(const KeyGroup& group, const std::function<void(const RenamedPair&)>& renamed) {
  std::set<std::string_view> names[2];
  const std::uint8_t* first[2] = {nullptr, nullptr};
  for (std::size_t i = 0; i < group.HeldCount(); ++i) {
    const View view(group.HeldKey(i));
    names[view.Member()].insert(view.Name());
    if (!first[view.Member()]) first[view.Member()] = group.HeldKey(i);
  }
  const std::uint8_t* unmatched[2] = {nullptr, nullptr};
  for (std::size_t i = 0; i < group.HeldCount(); ++i) {
    const View view(group.HeldKey(i));
    const int side = view.Member();
    if (!unmatched[side] && !names[1 - side].contains(view.Name())) {
      unmatched[side] = group.HeldKey(i);
    }
  }
  const auto pair = [&](const std::uint8_t* home, const std::uint8_t* visitor) {
    const View h(home), v(visitor);
    renamed({std::string(h.Name()), std::string(h.Disk()), std::string(v.Name()),
             std::string(v.Disk()), h.Size(), h.Sums().crc32});
  };
  for (std::size_t i = 0; i < group.HeldCount(); ++i) {
    const std::uint8_t* key = group.HeldKey(i);
    const View view(key);
    if (view.Member() == kHome && !names[kVisitor].contains(view.Name())) {
      pair(key, unmatched[kVisitor] ? unmatched[kVisitor] : first[kVisitor]);
    } else if (view.Member() == kVisitor && !names[kHome].contains(view.Name()) &&
               !(unmatched[kHome] && key == unmatched[kVisitor])) {
      pair(unmatched[kHome] ? unmatched[kHome] : first[kHome], key);
    }
  }
}

// Reads one side's records with their sums as compact keys, checking the sums' binding as
// ContentKeys::Read does; false, with the side read only in part, at a record without sums
// (the comparison then needs keys by name, which these keys do not give).
bool ReadCompactKeys(const std::string& path, SidecarReader& sums, std::uint8_t member,
                     bool with_names, SortedKeys& keys, Progress* progress, std::int64_t& count) {
  CheckInputFile(path, "catalogue");
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw ToolError(path + ": cannot open: " + SystemReason());
  NamesDigest digest(RecordKind::kCatalogue);
  std::array<std::uint8_t, kNamedLength> key{};
  try {
    RecordReader input(fd, path, catalogue::kCatalogueRecordLength, kBufferBytes);
    input.WatchInput(kDefaultMaxInput);
    for (const std::uint8_t* record = input.Next(); record != nullptr; record = input.Next()) {
      const std::int64_t index = digest.Count();
      digest.Add(record);
      if (digest.Count() > sums.Count()) break;  // refused below
      const std::optional<ContentSums> known = sums.NextSums();
      if (!known || index >= kMostRecords) {
        ::close(fd);
        return false;
      }
      const std::uint8_t* size = record + catalogue::kFileSizeOffset;
      PutBigEndian(&key[0], std::uint32_t{size[0]} | std::uint32_t{size[1]} << 8 |
                                std::uint32_t{size[2]} << 16 | std::uint32_t{size[3]} << 24);
      PutBigEndian(&key[4], known->crc32);
      std::memcpy(&key[8], known->sha1.data(), known->sha1.size());
      PutBigEndian(&key[kPlace], std::uint32_t{member} << 31 | static_cast<std::uint32_t>(index));
      if (with_names) {
        std::memcpy(&key[kName], record + catalogue::kFileNameOffset, catalogue::kFileNameLength);
        std::memcpy(&key[kDisk], record + catalogue::kDiskNameOffset, catalogue::kDiskNameLength);
      }
      keys.Add(key.data());
      if (progress) progress->Advance();
    }
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
  sums.CheckBinding(digest);
  count = digest.Count();
  return true;
}

// The comparison where every record of both sides has sums, on compact keys; none when a
// record without sums is met (nothing handed to renamed by then).
std::optional<ContentMatch> MatchAllSummed(const std::string& home, SidecarReader& home_sums,
                                           const std::string& visitor, SidecarReader& visitor_sums,
                                           const SortOptions& options,
                                           const std::function<void(const RenamedPair&)>& renamed) {
  const std::size_t length = renamed ? kNamedLength : kOrderLength;
  SortedKeys keys(length, options);
  Progress* progress = options.progress;
  std::int64_t count[2] = {0, 0};
  if (progress) progress->Phase("reading the home catalogue", Progress::kUnknown);
  if (!ReadCompactKeys(home, home_sums, kHome, bool(renamed), keys, progress, count[kHome])) {
    return std::nullopt;
  }
  if (progress) progress->Phase("reading the visitor catalogue", Progress::kUnknown);
  if (!ReadCompactKeys(visitor, visitor_sums, kVisitor, bool(renamed), keys, progress,
                       count[kVisitor])) {
    return std::nullopt;
  }
  ContentMatch match{HeldRecords(count[kHome]), HeldRecords(count[kVisitor])};
  HeldRecords* held[2] = {&match.home, &match.visitor};
  if (progress) progress->Phase("sorting the sums", keys.Count());
  KeyGroup group(options.temp_parent, length);
  // Each copy of the group; those held, as nearly all are, straight from memory.
  const auto each = [&](auto&& visit) {
    if (group.Spilled()) {
      group.ForEach([&](KeyView key) { visit(CompactView(key.Bytes())); });
      return;
    }
    for (std::size_t i = 0; i < group.HeldCount(); ++i) visit(CompactView(group.HeldKey(i)));
  };
  const auto content = [&] {
    std::int64_t copies[2] = {0, 0};
    each([&](CompactView view) { ++copies[view.Member()]; });
    if (copies[kHome] == 0 || copies[kVisitor] == 0) return;
    each([&](CompactView view) { held[view.Member()]->Hold(view.Index()); });
    // Empty files are all one content: no pair of them says anything.
    if (!renamed || CompactView(group.HeldKey(0)).Size() == 0) return;
    if (group.Spilled()) {
      ++match.unpaired;
    } else {
      PairRenamed<CompactView>(group, renamed);
    }
  };
  for (const std::uint8_t* key = keys.Next(); key != nullptr; key = keys.Next()) {
    if (!group.Empty() && std::memcmp(key, group.HeldKey(0), kContentLength) != 0) {
      content();
      group.Clear();
    }
    group.Add(key);
    if (progress) progress->Advance();
  }
  if (!group.Empty()) content();
  return match;
}

}  // namespace

ContentMatch MatchByContent(const std::string& home, SidecarReader* home_sums,
                            const std::string& visitor, SidecarReader* visitor_sums,
                            const SortOptions& options,
                            const std::function<void(const RenamedPair&)>& renamed) {
  if (home_sums && visitor_sums) {
    std::optional<ContentMatch> match =
        MatchAllSummed(home, *home_sums, visitor, *visitor_sums, options, renamed);
    if (match) return std::move(*match);
    home_sums->Rewind();
    visitor_sums->Rewind();
  }
  // Keys by name are needed only where some file has no sums.
  const bool all_summed = home_sums && visitor_sums && AllSummed(home, RecordKind::kCatalogue) &&
                          AllSummed(visitor, RecordKind::kCatalogue);
  const NameKeys names = all_summed ? NameKeys::kNone : NameKeys::kAll;
  ContentKeys keys;
  Progress* progress = options.progress;
  if (progress) progress->Phase("reading the home catalogue", Progress::kUnknown);
  const std::int64_t home_count = keys.Read(home, home_sums, kHome, names, progress);
  if (progress) progress->Phase("reading the visitor catalogue", Progress::kUnknown);
  const std::int64_t visitor_count = keys.Read(visitor, visitor_sums, kVisitor, names, progress);
  ContentMatch match{HeldRecords(home_count), HeldRecords(visitor_count)};
  HeldRecords* held[2] = {&match.home, &match.visitor};
  SortOptions sort = options;
  sort.phase = "sorting the sums";
  keys.ForEachContent(sort, [&](KeyGroup& group) {
    std::int64_t copies[2] = {0, 0};
    group.ForEach([&](KeyView key) { ++copies[key.Member()]; });
    if (copies[kHome] == 0 || copies[kVisitor] == 0) return;
    group.ForEach([&](KeyView key) { held[key.Member()]->Hold(key.Index()); });
    // Empty files are all one content: no pair of them says anything.
    if (!renamed || KeyView(group.HeldKey(0)).Size() == 0) return;
    if (group.Spilled()) {
      ++match.unpaired;
    } else {
      PairRenamed<KeyView>(group, renamed);
    }
  });
  // A file without sums, or against one without sums, counts as held by its name.
  if (!keys.AnyWithoutSums()) return match;
  sort.phase = "sorting the names";
  keys.ForEachName(sort, [&](KeyGroup& group) {
    std::int64_t copies[2] = {0, 0}, unsummed[2] = {0, 0};
    group.ForEach([&](KeyView key) {
      ++copies[key.Member()];
      if (!key.HasSums()) ++unsummed[key.Member()];
    });
    group.ForEach([&](KeyView key) {
      const int other = 1 - key.Member();
      if (key.HasSums() ? unsummed[other] > 0 : copies[other] > 0) {
        held[key.Member()]->Hold(key.Index());
      }
    });
  });
  return match;
}

}  // namespace tp::catalogue_tool
