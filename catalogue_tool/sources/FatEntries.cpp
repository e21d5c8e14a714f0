// SPDX-License-Identifier: MIT
#include "catalogue_tool/sources/FatEntries.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "catalogue_tool/sources/SleuthKit.h"
#include "ui/Cp437.h"

namespace tp::catalogue_tool {
namespace {

constexpr std::size_t kEntryBytes = 32;
constexpr std::size_t kStoredNameBytes = 11, kBaseBytes = 8;
constexpr std::size_t kAttributeOffset = 11;
constexpr unsigned char kLongNameAttributes = 0x0f, kAttributeBits = 0x3f;
constexpr unsigned char kEndOfFolder = 0x00, kDeleted = 0xe5, kStandsForE5 = 0x05;
// The library numbers the entries of the data area from the first sector after the FATs,
// sixteen to a 512-byte sector, after its root (2) and its own entries.
constexpr std::uint64_t kFirstEntryAddress = 3;

// Where a FAT file system keeps what, from its boot sector, in sectors from its start.
struct FatLayout {
  std::uint64_t sector_bytes = 0;  // 0: not told
  std::uint64_t after_fats = 0;    // the root folder of FAT12 and FAT16, the first cluster of FAT32
  std::uint64_t first_cluster = 0;  // the data area
};

std::uint64_t Little(const unsigned char* bytes, int count) {
  std::uint64_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

FatLayout LayoutOf(TSK_FS_INFO& fs) {
  unsigned char boot[512];
  if (Tsk().tsk_fs_read(&fs, 0, reinterpret_cast<char*>(boot), sizeof boot) != sizeof boot) {
    Tsk().tsk_error_reset();
    return {};
  }
  const std::uint64_t sector_bytes = Little(boot + 11, 2), reserved = Little(boot + 14, 2);
  const std::uint64_t fats = boot[16], root_entries = Little(boot + 17, 2);
  std::uint64_t fat_sectors = Little(boot + 22, 2);
  if (fat_sectors == 0) fat_sectors = Little(boot + 36, 4);
  // The library's numbers are the ones its names carry: a boot sector that tells others (the
  // library read a backup of it) leaves the names to the library.
  if (sector_bytes != fs.block_size || sector_bytes < kEntryBytes) return {};
  FatLayout layout;
  layout.sector_bytes = sector_bytes;
  layout.after_fats = reserved + fats * fat_sectors;
  layout.first_cluster =
      layout.after_fats + (root_entries * kEntryBytes + sector_bytes - 1) / sector_bytes;
  return layout;
}

std::uint64_t ImageBytes(const TSK_FS_INFO& fs) {
  return static_cast<std::uint64_t>(fs.img_info->size);
}

// The end of block (in bytes of the image) of the file system.
std::uint64_t EndOfBlock(const TSK_FS_INFO& fs, std::uint64_t block) {
  return static_cast<std::uint64_t>(fs.offset) + (block + 1) * fs.block_size;
}

TSK_WALK_RET_ENUM KeepAddress(TSK_FS_FILE*, TSK_OFF_T, TSK_DADDR_T address, char*, size_t,
                              TSK_FS_BLOCK_FLAG_ENUM, void* data) {
  static_cast<std::vector<std::uint64_t>*>(data)->push_back(address);
  return TSK_WALK_CONT;
}

// The stored bytes as UTF-8: a byte from 0x20 as its glyph, one below as itself.
std::string StoredToUtf8(std::string_view stored) {
  std::string out;
  for (const char c : stored) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x20) {
      out += c;
    } else {
      ui::AppendUtf8(out, ui::Cp437ToUnicode(byte));
    }
  }
  return out;
}

std::string_view WithoutTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The 8.3 name of a stored one, in its bytes.
std::string ShortNameBytes(std::string_view stored) {
  std::string base(WithoutTrailingBlanks(stored.substr(0, kBaseBytes)));
  if (!base.empty() && static_cast<unsigned char>(base[0]) == kStandsForE5) {
    base[0] = static_cast<char>(kDeleted);
  }
  const std::string_view extension = WithoutTrailingBlanks(stored.substr(kBaseBytes));
  return extension.empty() ? base : base + "." + std::string(extension);
}

}  // namespace

FatFolderEntries ReadFatFolder(TSK_FS_FILE& folder) {
  FatFolderEntries entries;
  TSK_FS_INFO& fs = *folder.fs_info;
  const FatLayout layout = LayoutOf(fs);
  if (layout.sector_bytes == 0) return entries;
  Tsk().tsk_error_reset();
  std::vector<std::uint64_t> sectors;
  if (Tsk().tsk_fs_file_walk(&folder, TSK_FS_FILE_WALK_FLAG_AONLY, KeepAddress, &sectors) != 0) {
    Tsk().tsk_error_reset();
    return entries;
  }
  const std::uint64_t per_sector = layout.sector_bytes / kEntryBytes;
  std::vector<unsigned char> sector(layout.sector_bytes);
  for (const std::uint64_t at : sectors) {
    if (EndOfBlock(fs, at) > ImageBytes(fs)) {
      entries.by_address.clear();
      entries.past_end = true;
      return entries;
    }
    if (at < layout.after_fats ||
        Tsk().tsk_fs_read(&fs, static_cast<TSK_OFF_T>(at * layout.sector_bytes),
                          reinterpret_cast<char*>(sector.data()),
                          sector.size()) != static_cast<ssize_t>(sector.size())) {
      Tsk().tsk_error_reset();
      return {};
    }
    for (std::uint64_t i = 0; i < per_sector; ++i) {
      const unsigned char* entry = sector.data() + i * kEntryBytes;
      if (entry[0] == kEndOfFolder || entry[0] == kDeleted) continue;
      if ((entry[kAttributeOffset] & kAttributeBits) == kLongNameAttributes) continue;
      const std::uint64_t entry_address =
          (at - layout.after_fats) * per_sector + kFirstEntryAddress + i;
      entries.by_address[entry_address].assign(reinterpret_cast<const char*>(entry),
                                               kStoredNameBytes);
    }
  }
  return entries;
}

std::string FatShortName(std::string_view stored) {
  return StoredToUtf8(ShortNameBytes(stored));
}

bool FatNamesAgree(std::string_view stored, std::string_view library_name) {
  const std::string name = ShortNameBytes(stored);
  if (name.size() != library_name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte < 0x20 || byte > 0x7e) continue;  // the library's stand-in, whatever it is
    if (std::toupper(byte) != std::toupper(static_cast<unsigned char>(library_name[i]))) {
      return false;
    }
  }
  return true;
}

std::string FatLabelText(std::string_view stored) {
  return StoredToUtf8(WithoutTrailingBlanks(stored));
}

std::uint64_t FatMissingBytes(const TSK_FS_INFO& fs) {
  const std::uint64_t end = static_cast<std::uint64_t>(fs.offset) + fs.block_count * fs.block_size;
  return end > ImageBytes(fs) ? end - ImageBytes(fs) : 0;
}

std::string FatCutShort(const TSK_FS_INFO& fs) {
  return "cut short, " + std::to_string(ImageBytes(fs)) + " bytes where it takes " +
         std::to_string(ImageBytes(fs) + FatMissingBytes(fs));
}

bool FatStructuresWithinImage(TSK_FS_INFO& fs) {
  const FatLayout layout = LayoutOf(fs);
  return layout.sector_bytes != 0 && layout.first_cluster > 0 &&
         EndOfBlock(fs, layout.first_cluster - 1) <= ImageBytes(fs);
}

bool FatDataPastEnd(TSK_FS_FILE& file) {
  const TSK_FS_INFO& fs = *file.fs_info;
  Tsk().tsk_error_reset();
  const TSK_FS_ATTR* data = Tsk().tsk_fs_file_attr_get(&file);
  if (!data || (data->flags & TSK_FS_ATTR_NONRES) == 0) {
    Tsk().tsk_error_reset();
    return false;
  }
  const auto size = static_cast<std::uint64_t>(data->size > 0 ? data->size : 0);
  for (const TSK_FS_ATTR_RUN* run = data->nrd.run; run; run = run->next) {
    if ((run->flags & (TSK_FS_ATTR_RUN_FLAG_FILLER | TSK_FS_ATTR_RUN_FLAG_SPARSE)) != 0) continue;
    const std::uint64_t from = run->offset * fs.block_size;
    if (from >= size || run->len == 0) continue;
    const std::uint64_t used = std::min<std::uint64_t>(run->len * fs.block_size, size - from);
    const std::uint64_t last = run->addr + (used + fs.block_size - 1) / fs.block_size - 1;
    if (EndOfBlock(fs, last) > ImageBytes(fs)) return true;
  }
  return false;
}

}  // namespace tp::catalogue_tool
