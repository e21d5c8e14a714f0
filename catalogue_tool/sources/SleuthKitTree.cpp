// SPDX-License-Identifier: MIT
// One file system's folders, as the library lists them.
#include <algorithm>
#include <string_view>

#include "catalogue_tool/files/HostText.h"
#include "catalogue_tool/sources/SleuthKit.h"

namespace tp::catalogue_tool {
namespace {

// How the library names a FAT volume-label entry: the label, then this.
constexpr std::string_view kLabelSuffix = " (Volume Label Entry)";
// What FAT stores where a disk has no label.
constexpr std::string_view kNoLabel = "NO NAME";

struct DirCloser {
  void operator()(TSK_FS_DIR* dir) const { Tsk().tsk_fs_dir_close(dir); }
};
struct FileCloser {
  void operator()(TSK_FS_FILE* file) const { Tsk().tsk_fs_file_close(file); }
};
using OpenFile = std::unique_ptr<TSK_FS_FILE, FileCloser>;

bool HasShortName(const TSK_FS_NAME& name) {
  return name.shrt_name != nullptr && name.shrt_name[0] != '\0';
}

// A label entry has no long name, so no short one beside it either.
bool IsLabelEntry(const TSK_FS_NAME& name) {
  return !HasShortName(name) && std::string_view(name.name).ends_with(kLabelSuffix);
}

// An empty path marks the root, as Root() leaves it; Where relies on the same rule.
std::string FolderNamed(const TreeEntry& folder) {
  return folder.path.empty() ? "the root folder" : "the folder " + folder.path;
}

// A file without metadata, or with a negative size, counts as empty; cast unchecked, a negative
// size would become a huge one.
std::uint64_t SizeOf(const TSK_FS_FILE& file) {
  return file.meta && file.meta->size > 0 ? static_cast<std::uint64_t>(file.meta->size) : 0;
}

// Owns the library's open file, which points into the file system it came from, so that file
// system must stay open as long as the reader lives.
class FileReader : public ByteReader {
 public:
  FileReader(OpenFile file, std::string where) : file_(std::move(file)), where_(std::move(where)) {}

  std::uint64_t Size() const override { return SizeOf(*file_); }
  std::optional<std::int64_t> ModifiedTime() const override {
    // Zero stands for a time that is not known.
    if (!file_->meta || file_->meta->mtime == 0) return std::nullopt;
    return static_cast<std::int64_t>(file_->meta->mtime);
  }

  std::size_t ReadAt(std::uint64_t offset, std::span<char> buffer) override {
    // A read at or past the end gives 0 bytes without asking the library, so that it is not
    // reported as a failure.
    if (offset >= Size() || buffer.empty()) return 0;
    Tsk().tsk_error_reset();
    const ssize_t got =
        Tsk().tsk_fs_file_read(file_.get(), static_cast<TSK_OFF_T>(offset), buffer.data(),
                               buffer.size(), TSK_FS_FILE_READ_FLAG_NONE);
    if (got < 0) throw ToolError(where_ + ": cannot read: " + SleuthKitReason());
    return static_cast<std::size_t>(got);
  }

 private:
  OpenFile file_;
  std::string where_;
};

}  // namespace

std::string SleuthKitTree::FatLabel() {
  Tsk().tsk_error_reset();
  const std::unique_ptr<TSK_FS_DIR, DirCloser> dir(Tsk().tsk_fs_dir_open_meta(&fs_, fs_.root_inum));
  if (!dir) throw Damaged("cannot read the root folder");
  // The first allocated label entry decides, and later ones are not looked at. The root folder's
  // raw entries are read only once such an entry is found.
  for (std::size_t i = 0; i < Tsk().tsk_fs_dir_getsize(dir.get()); ++i) {
    const OpenFile file(Tsk().tsk_fs_dir_get(dir.get(), i));
    if (!file || !file->name || (file->name->flags & TSK_FS_NAME_FLAG_ALLOC) == 0) continue;
    if (!IsLabelEntry(*file->name)) continue;
    const FatFolderEntries root = dir->fs_file ? ReadFatFolder(*dir->fs_file) : FatFolderEntries{};
    const auto stored = root.by_address.find(file->name->meta_addr);
    // The library's text without its suffix: "GAMES (Volume Label Entry)" gives "GAMES". It serves
    // when the raw entry is not found by its address.
    std::string label(
        std::string_view(file->name->name)
            .substr(0, std::string_view(file->name->name).size() - kLabelSuffix.size()));
    while (!label.empty() && label.back() == ' ') label.pop_back();
    // The label as the disk stores it goes before the library's rendering of it.
    if (stored != root.by_address.end()) label = FatLabelText(stored->second);
    return label == kNoLabel ? "" : label;
  }
  return "";
}

TreeEntry SleuthKitTree::Root() {
  // Name and path stay empty, which is how the other methods know the root.
  TreeEntry root;
  root.folder = true;
  root.address = fs_.root_inum;
  return root;
}

std::vector<TreeEntry> SleuthKitTree::List(const TreeEntry& folder) {
  Tsk().tsk_error_reset();
  const std::unique_ptr<TSK_FS_DIR, DirCloser> dir(
      Tsk().tsk_fs_dir_open_meta(&fs_, folder.address));
  if (!dir) {
    // Built before the calls below, because Damaged takes the library's last error and clears it,
    // and opening the folder again could replace it.
    const ToolError damaged = Damaged("cannot read " + FolderNamed(folder));
    if (cut_) {
      // Of an image cut short, the folder may lie past its end: said so, as the reason.
      const OpenFile opened(Tsk().tsk_fs_file_open_meta(&fs_, nullptr, folder.address));
      if (opened && ReadFatFolder(*opened).past_end) throw PastEnd(folder);
    }
    throw damaged;
  }
  const bool fat = IsFat(fs_);
  // Stays empty on ISO 9660, so the lookups below find nothing there and the library's names are
  // used.
  const FatFolderEntries stored =
      fat && dir->fs_file ? ReadFatFolder(*dir->fs_file) : FatFolderEntries{};
  // Checked even though the library opened the folder: a folder that is partly missing is refused,
  // not listed in part.
  if (stored.past_end) throw PastEnd(folder);
  std::vector<TreeEntry> entries;
  for (std::size_t i = 0; i < Tsk().tsk_fs_dir_getsize(dir.get()); ++i) {
    const OpenFile file(Tsk().tsk_fs_dir_get(dir.get(), i));
    if (!file) throw Damaged("cannot read " + FolderNamed(folder));
    const TSK_FS_NAME* name = file->name;
    // Deleted entries, which the library lists too, are left out.
    if (!name || !name->name || (name->flags & TSK_FS_NAME_FLAG_ALLOC) == 0) continue;
    const bool is_folder = name->type == TSK_FS_NAME_TYPE_DIR;
    if (!is_folder && name->type != TSK_FS_NAME_TYPE_REG) continue;  // the library's own
    const std::string_view text = name->name;
    if (text == "." || text == ".." || (fat && IsLabelEntry(*name))) continue;
    // Size and first cluster come from the metadata, so an entry without it fails the listing.
    if (!file->meta) throw Damaged("cannot read the entry of " + std::string(text));
    TreeEntry entry;
    const auto entry_bytes = stored.by_address.find(name->meta_addr);
    // The address alone is not enough: the raw entry must also agree with the library's short
    // name, or with its only name when there is no short one. Otherwise the branches below use the
    // library's names.
    if (entry_bytes != stored.by_address.end() &&
        FatNamesAgree(entry_bytes->second, HasShortName(*name) ? name->shrt_name : text)) {
      // The 8.3 name as its entry holds it; DOS shows it in upper case, whatever case flags
      // later systems keep beside it.
      entry.name = AsciiUpper(FatShortName(entry_bytes->second));
      if (HasShortName(*name)) entry.long_name = text;
    } else if (fat && HasShortName(*name)) {
      entry.name = name->shrt_name;
      entry.long_name = text;
    } else {
      // A name that fits 8.3 has no long one: DOS shows it in upper case, whatever case
      // later systems keep for it beside.
      entry.name = fat ? AsciiUpper(text) : std::string(text);
    }
    entry.folder = is_folder;
    entry.size = is_folder ? 0 : SizeOf(*file);
    // Adds up over the calls of List, so a folder listed twice has its files counted twice.
    if (cut_ && !is_folder && FatDataPastEnd(*file)) ++files_past_end_;
    entry.address = name->meta_addr;
    // The library keeps a FAT file's first cluster as its content.
    if (fat && !is_folder && file->meta->content_len >= sizeof(TSK_DADDR_T)) {
      entry.first_cluster = *static_cast<const TSK_DADDR_T*>(file->meta->content_ptr);
    }
    // In the root the path is the name alone, "DOOM.EXE"; below it, "GAMES/DOOM.EXE".
    entry.path = folder.path.empty() ? entry.name : folder.path + "/" + entry.name;
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::unique_ptr<ByteReader> SleuthKitTree::Open(const TreeEntry& file) {
  Tsk().tsk_error_reset();
  OpenFile opened(Tsk().tsk_fs_file_open_meta(&fs_, nullptr, file.address));
  // The metadata is required here because FatDataPastEnd and the reader work from it.
  if (!opened || !opened->meta) throw Damaged("cannot open " + file.path);
  if (cut_ && FatDataPastEnd(*opened)) return nullptr;  // its bytes are not in the image
  return std::make_unique<FileReader>(std::move(opened), Where(file));
}

std::size_t SleuthKitTree::ReadStart(const TreeEntry& file, std::span<char> buffer) {
  if (!layout_read_) {
    // Set before the read, so that a boot sector that fails or makes no sense is not read again;
    // cluster_bytes_ then stays 0 and later calls take the general way.
    layout_read_ = true;
    unsigned char boot[512] = {};
    Tsk().tsk_error_reset();
    if (IsFat(fs_) && Tsk().tsk_fs_read(&fs_, 0, reinterpret_cast<char*>(boot), sizeof boot) ==
                          static_cast<ssize_t>(sizeof boot)) {
      // FAT stores its numbers low byte first: bytes 0x00, 0x02 give 0x0200, or 512.
      const auto word = [&](std::size_t at) {
        return std::uint64_t{boot[at]} | std::uint64_t{boot[at + 1]} << 8;
      };
      // The boot sector's bytes per sector, reserved sectors and number of FATs; then come the
      // root folder's entries and the sectors of one FAT. Byte 13 holds the sectors per cluster.
      const std::uint64_t sector = word(11), reserved = word(14), fats = boot[16];
      const std::uint64_t roots = word(17);
      std::uint64_t fat_sectors = word(22);
      if (fat_sectors == 0) fat_sectors = word(36) | word(38) << 16;  // FAT32
      if (sector != 0 && boot[13] != 0) {
        // Clusters begin after the reserved sectors, the FATs and the root folder, whose 32-byte
        // entries are rounded up to whole sectors. A 1.44 MB floppy with 1 reserved sector, 2 FATs
        // of 9 sectors and 224 root entries gives 19 * 512 + 7168 = 16896. On FAT32 roots is 0 and
        // the last term vanishes.
        clusters_at_ =
            (reserved + fats * fat_sectors) * sector + (roots * 32 + sector - 1) / sector * sector;
        cluster_bytes_ = boot[13] * sector;
      }
    }
    // A failed read of the boot sector leaves no error behind for a later message to pick up.
    Tsk().tsk_error_reset();
  }
  const std::uint64_t length = std::min<std::uint64_t>(buffer.size(), file.size);
  if (length == 0) return 0;
  // The short way holds within one cluster only, since the next one of the file may lie anywhere.
  // Numbers below 2 name no data cluster. These cases, and file systems without a usable layout,
  // go to the base class.
  if (file.first_cluster < 2 || cluster_bytes_ == 0 || length > cluster_bytes_) {
    return DiskTree::ReadStart(file, buffer);
  }
  // Numbering starts at 2: with clusters of 512 bytes from 16896, cluster 5 lies at 16896 + 3 *
  // 512 = 18432.
  const std::uint64_t at = clusters_at_ + (file.first_cluster - 2) * cluster_bytes_;
  // A first cluster beyond the file system's own end is not read here but left to the base class.
  if (at + length > fs_.block_count * fs_.block_size) return DiskTree::ReadStart(file, buffer);
  // Data past the end of an image cut short: no first bytes, so no archive.
  const auto image_size = static_cast<std::uint64_t>(fs_.img_info->size);
  // at counts from the start of the file system and image_size covers the whole image, so the
  // partition's offset is added before they are compared.
  if (static_cast<std::uint64_t>(fs_.offset) + at + length > image_size) return 0;
  Tsk().tsk_error_reset();
  const ssize_t got = Tsk().tsk_fs_read(&fs_, static_cast<TSK_OFF_T>(at), buffer.data(),
                                        static_cast<std::size_t>(length));
  if (got < 0) throw Damaged("cannot read " + file.path);
  return static_cast<std::size_t>(got);
}

std::string SleuthKitTree::Where(const TreeEntry& entry) const {
  // Gives "games.img:GAMES/DOOM.EXE" for a file and "games.img" for the root.
  return entry.path.empty() ? where_ : where_ + ":" + entry.path;
}

ToolError SleuthKitTree::PastEnd(const TreeEntry& folder) const {
  // The reason is the cut itself, so the library's last error is neither used nor cleared, unlike
  // in Damaged.
  return ToolError(where_ + ": damaged " + FileSystemName(fs_) + " file system: " +
                   FatCutShort(fs_) + "; " + FolderNamed(folder) + " lies past its end");
}

ToolError SleuthKitTree::Damaged(const std::string& what) const {
  // Takes the library's last error and clears it, so it must be called straight after the failed
  // call and once for each failure.
  return ToolError(where_ + ": damaged " + FileSystemName(fs_) + " file system: " + what + ": " +
                   SleuthKitReason());
}

}  // namespace tp::catalogue_tool
