// SPDX-License-Identifier: MIT
#include "catalogue_tool/records/ContentKeys.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "catalogue/CatalogueRecord.h"
#include "catalogue_tool/Progress.h"
#include "catalogue_tool/ToolError.h"
#include "catalogue_tool/files/InputFile.h"
#include "catalogue_tool/files/TempFiles.h"

namespace tp::catalogue_tool {
namespace {

using namespace catalogue;

// Turns catalogue records into sortable keys and walks them in groups of equal content or equal
// name. Reading a catalogue pairs its records with the lines of its sums by position and adds the
// keys to temporary stores; the walk then sorts a store and gathers neighbours with the same key
// into one group, which it hands to the caller. Read all catalogues first, then walk. The group is
// reused for the next content or name, so a caller must copy what it wants to keep.
constexpr std::size_t kLength = kCatalogueRecordLength;
// A key as the sort takes it, an 88-byte record: where the sort reads a name (bytes 1-12) the
// key's first 12 bytes, its other 16 bytes next, then the member; what the walk needs after.
constexpr std::size_t kKeyOffset = kFileNameOffset, kKeyLength = 28;
// With the key at offset 0, the member is byte 28, the flag byte 29, the index bytes 30 to 37, the
// name 40 to 51 and the disk 52 to 62.
constexpr std::size_t kMember = kKeyOffset + kKeyLength, kHasSums = kMember + 1;
constexpr std::size_t kIndex = kMember + 2, kName = 40, kDisk = kName + kFileNameLength;
constexpr std::size_t kSize = 64, kCrc = 68;
static_assert(kCrc + 4 <= kLength && kIndex + 8 <= kName);
// The copies of one content held in memory; more wait in a temporary file.
constexpr std::size_t kHeldKeys = 4096;
constexpr std::size_t kBufferBytes = 1 << 20;

// After the key's first 12 bytes, the rest of it, then the member (the first first).
int RestOfKey(const std::uint8_t* a, const std::uint8_t* b) {
  // Compares 17 bytes, the 16 left of the key and the member right behind them; the index takes no
  // part.
  const std::size_t rest = kFileNameOffset + kFileNameLength;
  return std::memcmp(a + rest, b + rest, kMember + 1 - rest);
}

// Highest byte first, so that comparing bytes compares numbers: 255 is 00 00 00 ff and sorts
// before 256, 00 00 01 00. Lowest byte first would turn the two round.
void PutBigEndian(std::uint8_t* out, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

std::uint32_t LittleEndianAt(const std::uint8_t* bytes) {
  std::uint32_t value = 0;
  // The test comes before the decrement takes effect, so i runs from 3 down to 0 without the
  // unsigned counter wrapping inside the loop.
  for (std::size_t i = 4; i-- > 0;) value = (value << 8) | bytes[i];
  return value;
}

// Fills what follows the sorting key and leaves its 28 bytes zero for the caller to set.
KeyBytes KeyOf(const std::uint8_t* record, bool has_sums, std::uint8_t member, std::int64_t index) {
  KeyBytes key{};
  key[kMember] = member;
  key[kHasSums] = has_sums ? 1 : 0;
  for (std::size_t i = 0; i < 8; ++i) key[kIndex + i] = static_cast<std::uint8_t>(index >> (8 * i));
  std::memcpy(&key[kName], record + kFileNameOffset, kFileNameLength);
  std::memcpy(&key[kDisk], record + kDiskNameOffset, kDiskNameLength);
  std::memcpy(&key[kSize], record + kFileSizeOffset, kFileSizeLength);
  return key;
}

// Size, CRC-32 and SHA-1, the order of the content key.
KeyBytes ContentKeyOf(const std::uint8_t* record, const ContentSums& sums, std::uint8_t member,
                      std::int64_t index) {
  KeyBytes key = KeyOf(record, true, member, index);
  // The size goes in again here, turned to big endian: 4 bytes of size, 4 of CRC-32 and 20 of
  // SHA-1 make up the 28.
  PutBigEndian(&key[kKeyOffset], LittleEndianAt(record + kFileSizeOffset));
  PutBigEndian(&key[kKeyOffset + 4], sums.crc32);
  std::memcpy(&key[kKeyOffset + 8], sums.sha1.data(), sums.sha1.size());
  // Kept in the host's byte order, as Sums copies it back the same way.
  std::memcpy(&key[kCrc], &sums.crc32, 4);
  return key;
}

KeyBytes NameKeyOf(const std::uint8_t* record, bool has_sums, std::uint8_t member,
                   std::int64_t index) {
  KeyBytes key = KeyOf(record, has_sums, member, index);
  // The other 16 bytes of the key stay zero, so the walk's comparison of 28 bytes groups by name
  // alone.
  std::memcpy(&key[kKeyOffset], record + kFileNameOffset, kFileNameLength);
  return key;
}

// Hands each run of keys equal in their first 28 bytes to each, as a group.
void WalkGroups(CatalogueRecords& keys, const SortOptions& options,
                const std::function<void(KeyGroup&)>& each) {
  if (keys.Count() == 0) return;
  SortOptions sort = options;
  sort.tie_break = RestOfKey;
  SortedRecords sorted = keys.Sorted(sort);
  KeyGroup group(options.temp_parent);
  // A copy of the group's first key, because the sorted record it came from is gone once Next
  // moves on.
  KeyBytes first{};
  while (sorted.Next()) {
    const std::uint8_t* key = sorted.Record().data();
    if (!group.Empty() && std::memcmp(key + kKeyOffset, &first[kKeyOffset], kKeyLength) != 0) {
      each(group);
      group.Clear();
    }
    if (group.Empty()) std::memcpy(first.data(), key, kLength);
    group.Add(key);
    if (options.progress) options.progress->Advance();
  }
  // The last group has no following key to end it, so it is handed over here.
  if (!group.Empty()) each(group);
}

}  // namespace

std::uint8_t KeyView::Member() const {
  return key_[kMember];
}
bool KeyView::HasSums() const {
  return key_[kHasSums] != 0;
}
std::int64_t KeyView::Index() const {
  std::uint64_t index = 0;
  for (std::size_t i = 8; i-- > 0;) index = (index << 8) | key_[kIndex + i];
  return static_cast<std::int64_t>(index);
}
std::string_view KeyView::Name() const {
  return {reinterpret_cast<const char*>(key_ + kName), kFileNameLength};
}
std::string_view KeyView::Disk() const {
  return {reinterpret_cast<const char*>(key_ + kDisk), kDiskNameLength};
}
std::uint32_t KeyView::Size() const {
  return LittleEndianAt(key_ + kSize);
}
// Meaningful on a content key only: in a name key the bytes read as SHA-1 are the end of the name
// and zeros, and the CRC-32 is zero.
ContentSums KeyView::Sums() const {
  ContentSums sums;
  std::memcpy(&sums.crc32, key_ + kCrc, 4);
  std::memcpy(sums.sha1.data(), key_ + kKeyOffset + 8, sums.sha1.size());
  return sums;
}

KeyGroup::KeyGroup(std::filesystem::path temp_parent, std::size_t key_length)
    : temp_parent_(std::move(temp_parent)), key_length_(key_length) {}

KeyGroup::~KeyGroup() {
  if (fd_ >= 0) ::close(fd_);
}

// Holds the first 4096 keys in memory, about 360 KB at 88 bytes each, and sends later ones to a
// file made when first needed. That file stays open for later groups.
void KeyGroup::Add(const std::uint8_t* key) {
  if (HeldCount() < kHeldKeys) {
    held_.insert(held_.end(), key, key + key_length_);
    return;
  }
  if (fd_ < 0) {
    fd_ = AnonymousFile(temp_parent_);
    writer_.emplace(fd_, "a temporary file", kBufferBytes);
  }
  writer_->Append({key, key_length_});
  ++spilled_;
}

// Gives the held keys first, then the spilled ones, which is the order they were added in. It can
// be called repeatedly on one group, as a comparison does to count the copies before marking them.
void KeyGroup::ForEach(const std::function<void(KeyView)>& each) {
  for (std::size_t i = 0; i < HeldCount(); ++i) each(KeyView(HeldKey(i)));
  if (spilled_ == 0) return;
  writer_->Flush();
  if (::lseek(fd_, 0, SEEK_SET) != 0) throw ToolError("cannot read a temporary file");
  RecordReader reader(fd_, "a temporary file", key_length_, kBufferBytes);
  for (const std::uint8_t* key = reader.Next(); key != nullptr; key = reader.Next()) {
    each(KeyView(key));
  }
  // Back to the end, so that a later Add appends instead of overwriting.
  if (::lseek(fd_, 0, SEEK_END) < 0) throw ToolError("cannot write a temporary file");
}

void KeyGroup::Clear() {
  held_.clear();
  if (spilled_ == 0) return;
  spilled_ = 0;
  // Empties the buffer before the cut; keys left in it would otherwise turn up among those of the
  // next group.
  writer_->Flush();
  if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) {
    throw ToolError("cannot shorten a temporary file");
  }
}

std::int64_t ContentKeys::Read(const std::string& path, SidecarReader* sums, std::uint8_t member,
                               NameKeys names, Progress* progress) {
  CheckInputFile(path, "catalogue");
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw ToolError(path + ": cannot open: " + SystemReason());
  NamesDigest digest(RecordKind::kCatalogue);
  try {
    RecordReader input(fd, path, kLength, kBufferBytes);
    input.WatchInput(kDefaultMaxInput);
    for (const std::uint8_t* record = input.Next(); record != nullptr; record = input.Next()) {
      // Taken before the record is counted, so the first record has index 0.
      const std::int64_t index = digest.Count();
      digest.Add(record);
      // Stops before asking for a line the sums do not have; the differing counts are left to
      // CheckBinding.
      if (sums && digest.Count() > sums->Count()) break;  // refused below
      // Empty in two cases that are treated alike from here on: no sums were given, or this
      // record's line has none.
      const std::optional<ContentSums> known = sums ? sums->NextSums() : std::nullopt;
      if (known) {
        content_.Add(ContentKeyOf(record, *known, member, index));
      } else {
        without_sums_ = true;
        ++without_sums_count_;
      }
      // A record without sums gets a name key under both settings; one with sums gets it only
      // under kAll.
      if (names == NameKeys::kAll || (names == NameKeys::kWithoutSums && !known)) {
        names_.Add(NameKeyOf(record, known.has_value(), member, index));
      }
      if (progress) progress->Advance();
    }
  } catch (...) {
    ::close(fd);
    // The descriptor is a plain number that nothing else closes, so it is closed before the
    // exception goes on.
    throw;
  }
  ::close(fd);
  // The digest is complete only after the last record, so the keys are already stored when a
  // mismatch throws; they must not be walked then.
  if (sums) sums->CheckBinding(digest);
  return digest.Count();
}

void ContentKeys::ForEachContent(const SortOptions& options,
                                 const std::function<void(KeyGroup&)>& each) {
  WalkGroups(content_, options, each);
}

void ContentKeys::ForEachName(const SortOptions& options,
                              const std::function<void(KeyGroup&)>& each) {
  WalkGroups(names_, options, each);
}

// Opens a reader of its own, so the position of one the caller holds is not moved. It stops at the
// first line without sums, and a sidecar of no lines gives true.
bool AllSummed(const std::string& file, RecordKind kind) {
  const std::unique_ptr<SidecarReader> sums = SidecarReader::Open(file, kind);
  if (!sums) return false;
  // Only a line without sums begins with a dash; the lines are checked where they are used.
  for (std::int64_t i = 0; i < sums->Count(); ++i) {
    if (sums->NextUncheckedLine().front() == '-') return false;
  }
  return true;
}

}  // namespace tp::catalogue_tool
