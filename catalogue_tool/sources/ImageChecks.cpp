// SPDX-License-Identifier: MIT
#include "catalogue_tool/sources/ImageChecks.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "catalogue_tool/sources/ReaderProcess.h"

namespace tp::catalogue_tool {
namespace {

// ISO 9660, as the library reads it: 2048-byte sectors, its numbers in their big-endian copy.
constexpr std::uint64_t kSector = 2048;
constexpr std::uint64_t kFirstDescriptor = 16 * kSector;
constexpr int kMostDescriptors = 64;
constexpr std::size_t kRecordHead = 33;  // a directory record up to its name
// The library follows continuation areas this deep, then drops the rest of the folder.
constexpr int kMostContinuations = 32;
// Past this many folders a disc is not one a collector keeps.
constexpr std::size_t kMostFolders = 1'000'000;

std::uint32_t Big32(const unsigned char* at) {
  return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) | (std::uint32_t{at[2]} << 8) |
         at[3];
}
std::uint32_t Little32(const unsigned char* at) {
  return (std::uint32_t{at[3]} << 24) | (std::uint32_t{at[2]} << 16) | (std::uint32_t{at[1]} << 8) |
         at[0];
}
std::uint16_t Little16(const unsigned char* at) {
  return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

// A name from a file system's bytes, for a message: printable ASCII, else "?".
std::string Shown(std::string_view bytes) {
  std::string shown;
  for (const char c : bytes) shown += (c >= 0x20 && c < 0x7f) ? c : '?';
  return shown;
}

std::string FolderNamed(const std::string& path) {
  return path.empty() ? "the root folder" : "the folder " + path;
}

class IsoWalk {
 public:
  IsoWalk(ByteReader& image, std::uint64_t offset, const std::string& where)
      : image_(image), offset_(offset), where_(where) {}

  void Run() {
    std::array<unsigned char, kSector> sector{};
    const unsigned char* pvd = nullptr;
    for (int i = 0; i < kMostDescriptors && !pvd; ++i) {
      if (!ReadSector(kFirstDescriptor / kSector + static_cast<std::uint64_t>(i), sector) ||
          std::memcmp(sector.data() + 1, "CD001", 5) != 0 || sector[0] == 255) {
        return;
      }
      if (sector[0] == 1) pvd = sector.data();
    }
    if (!pvd) return;
    // The library takes its block size and volume size from here; a block size other than a
    // sector's is left to it.
    if (Little16(pvd + 128) != kSector || (pvd[130] << 8 | pvd[131]) != kSector) return;
    blocks_ = Big32(pvd + 84);
    const unsigned char* root = pvd + 156;
    const std::uint32_t root_extent = Big32(root + 6);
    // The library reads the folders the path table lists, in its order, the first one (the
    // root) in its own way; the tree from the root must lead to none it lacks.
    ReadPathTable(Big32(pvd + 148), Big32(pvd + 136));
    if (listed_.empty()) throw Damaged("its path table lists no folder");
    first_extent_ = listed_.empty() ? root_extent : listed_.front().extent;
    for (const Folder& folder : listed_) listed_extents_.insert(folder.extent);
    pending_.push_back({root_extent, ""});
    for (auto folder = listed_.rbegin(); folder != listed_.rend(); ++folder) {
      pending_.push_back(*folder);
    }
    while (!pending_.empty()) {
      const Folder folder = pending_.back();
      pending_.pop_back();
      if (!walked_.insert(folder.extent).second) continue;
      if (walked_.size() > kMostFolders) throw Damaged("more folders than a disc holds");
      WalkFolder(folder);
    }
  }

 private:
  struct Folder {
    std::uint32_t extent;
    std::string path;
  };

  ToolError Damaged(const std::string& what) const {
    return ToolError(where_ + ": damaged ISO 9660 file system: " + what);
  }

  bool ReadSector(std::uint64_t number, std::array<unsigned char, kSector>& sector) {
    ReaderGoesOn();
    return image_.ReadAt(offset_ + number * kSector,
                         {reinterpret_cast<char*>(sector.data()), kSector}) == kSector;
  }

  // The folders of the big-endian path table at sector, of length bytes, read as the library
  // reads it (to the end of the image, should its length be damaged).
  void ReadPathTable(std::uint32_t sector, std::uint32_t length) {
    std::uint64_t at = offset_ + std::uint64_t{sector} * kSector;
    std::vector<std::string> paths;
    for (std::uint64_t left = length; left > 0 && listed_.size() < kMostFolders;) {
      unsigned char head[8];
      if (image_.ReadAt(at, {reinterpret_cast<char*>(head), sizeof head}) != sizeof head) return;
      char name[256];
      const std::size_t name_length = head[0];
      if (image_.ReadAt(at + 8, {name, name_length}) != name_length) return;
      const std::size_t step = 8 + name_length + name_length % 2;
      left = left > step ? left - step : 0;
      at += step;
      const std::size_t parent = static_cast<std::size_t>(head[6]) << 8 | head[7];
      std::string path;
      if (!paths.empty()) {  // the first is the root
        const std::string& above = parent >= 1 && parent <= paths.size() ? paths[parent - 1] : "";
        path = (above.empty() ? "" : above + "/") + Shown({name, name_length});
      }
      paths.push_back(path);
      listed_.push_back({Big32(head + 2), path});
    }
  }

  // As the library checks an entry before it takes it: past these it drops the folder's rest.
  void CheckPlace(std::uint32_t extent, std::uint32_t length, const std::string& what) const {
    if (blocks_ == 0 || extent > blocks_ - 1 ||
        std::uint64_t{extent} * kSector + length > std::uint64_t{blocks_} * kSector) {
      throw Damaged(what + " lies past the end of the file system (sector " +
                    std::to_string(extent) + ", " + std::to_string(length) + " bytes, of " +
                    std::to_string(blocks_) + " sectors)");
    }
  }

  void WalkFolder(const Folder& folder) {
    const std::string named = FolderNamed(folder.path);
    CheckPlace(folder.extent, 0, named);
    const bool root_like = folder.extent == first_extent_;
    // As many sectors as the folder's own first record says: the library reads that many.
    std::uint64_t sectors = 1;
    std::array<unsigned char, kSector> sector{};
    for (std::uint64_t s = 0; s < sectors; ++s) {
      // Folders do not share sectors: more of them than the volume holds is damage, and would
      // take the library as long.
      if (++read_ > blocks_) throw Damaged("its folders overlap (" + named + " among them)");
      if (!ReadSector(folder.extent + s, sector)) {
        throw Damaged(named + " lies past the end of the image");
      }
      for (std::size_t at = 0; at < kSector;) {
        const std::size_t length = sector[at];
        if (length == 0) {
          at += 2;  // the rest of the sector is padding
          continue;
        }
        const std::size_t name_length = at + 32 < kSector ? sector[at + 32] : 0;
        if (length < kRecordHead || at + length > kSector || kRecordHead + name_length > length) {
          throw Damaged("a broken directory record in " + named);
        }
        const unsigned char* record = sector.data() + at;
        const std::string_view name(reinterpret_cast<const char*>(record) + kRecordHead,
                                    name_length);
        const bool self = name_length == 1 && (name[0] == 0 || name[0] == 1);
        if (s == 0 && at == 0 && name_length <= 1) {
          // The folder's own record: its length is the folder's. The library takes the root's,
          // and passes over the next record (the parent's) unread; of any other folder both.
          const std::uint32_t own_length = Big32(record + 14);
          CheckPlace(folder.extent, own_length, named);
          sectors = own_length / kSector;
          if (root_like) CheckRecord(record, length, at, name_length, folder.path);
          at += length;
          if (at < kSector) at += sector[at];
          continue;
        }
        const std::string path = self ? folder.path
                                      : (folder.path.empty() ? "" : folder.path + "/") +
                                            Shown(name.substr(0, name.find(';')));
        CheckRecord(record, length, at, name_length, path);
        const std::uint32_t extent = Big32(record + 6);
        if (!self && (record[25] & 0x02) != 0) {
          if (!listed_extents_.contains(extent)) {
            throw Damaged("the folder " + path +
                          " is missing from the path table (its files would be left out)");
          }
          pending_.push_back({extent, path});
        }
        at += length;
      }
    }
  }

  // One record as the library takes it: its place, then its System Use entries.
  void CheckRecord(const unsigned char* record, std::size_t length, std::size_t at,
                   std::size_t name_length, const std::string& path) {
    const std::uint32_t extent = Big32(record + 6), size = Big32(record + 14);
    const bool is_folder = (record[25] & 0x02) != 0;
    const std::string what =
        path.empty() ? "the root folder" : (is_folder ? "the folder " : "the file ") + path;
    CheckPlace(extent, size, what);
    const std::size_t system_use = length - kRecordHead - name_length;
    if (system_use > 1) {
      CheckSystemUse(record + kRecordHead + name_length, system_use, at + kRecordHead + name_length,
                     0, path);
    }
  }

  // The System Use entries the library walks: one of a signature it knows with a length below
  // its head would hold it for ever; a continuation area is followed as it follows one.
  void CheckSystemUse(const unsigned char* bytes, std::size_t count, std::size_t parity, int depth,
                      const std::string& path) {
    const auto end = static_cast<std::int64_t>(count) - 1;
    const std::string of = " of " + (path.empty() ? "the root folder" : path);
    for (std::int64_t at = 0; at + 4 <= end;) {
      const unsigned char* entry = bytes + at;
      const std::int64_t length = entry[2];
      if (at + length - 1 > end) return;
      const std::string_view signature(reinterpret_cast<const char*>(entry), 2);
      if (!Known(signature)) {
        at += 2;
        if ((parity + static_cast<std::size_t>(at)) % 2 != 0) --at;
        continue;
      }
      if (length < 4 || (signature == "NM" && length < 5)) {
        throw Damaged("the System Use entry " + Shown(signature) + of + " has a length of " +
                      std::to_string(length));
      }
      if (signature == "CE") {
        if (at + 28 - 1 > end) return;
        const std::uint32_t block = Big32(entry + 8), offset = Big32(entry + 16),
                            area = Big32(entry + 24);
        if (blocks_ > 0 && block < blocks_ - 1 && offset < kSector) {
          if (area > kSector - offset) {
            throw Damaged("the System Use entries" + of + " continue past the end of a sector");
          }
          if (depth + 1 > kMostContinuations) {
            throw Damaged("the System Use entries" + of + " continue in a loop");
          }
          std::array<unsigned char, kSector> continued{};
          const std::uint64_t from = offset_ + std::uint64_t{block} * kSector + offset;
          if (image_.ReadAt(from, {reinterpret_cast<char*>(continued.data()), area}) == area) {
            CheckSystemUse(continued.data(), area, 0, depth + 1, path);
          }
        }
      } else if (signature == "PX" && at + 46 - 1 > end) {
        return;
      } else if (signature == "NM" && at + 6 - 1 > end) {
        return;
      }
      at += length;
    }
  }

  static bool Known(std::string_view signature) {
    static constexpr std::string_view kKnown[] = {"CE", "PD", "SP", "ST", "ER", "ES", "PX", "PN",
                                                  "SL", "NM", "CL", "PL", "RE", "TF", "SF", "RR"};
    for (const std::string_view known : kKnown) {
      if (signature == known) return true;
    }
    return false;
  }

  ByteReader& image_;
  std::uint64_t offset_;
  const std::string& where_;
  std::uint32_t blocks_ = 0;
  std::uint64_t read_ = 0;      // the sectors of the folders walked
  std::vector<Folder> listed_;  // the path table's folders
  std::set<std::uint32_t> listed_extents_;
  std::uint32_t first_extent_ = 0;
  std::vector<Folder> pending_;
  std::set<std::uint32_t> walked_;
};

}  // namespace

void CheckIsoRecords(ByteReader& image, std::uint64_t offset, const std::string& where) {
  IsoWalk(image, offset, where).Run();
}

std::string UnreadFatPartition(SleuthKitImage& image, const SleuthKitImage::Partition& partition,
                               const std::string& where) {
  std::array<char, 512> first{};
  const std::int64_t got = image.Read(partition.offset, first.data(), first.size());
  const std::string named = where + " (" + partition.description + ")";
  if (got <= 0) return named + " lies past the end of the image";
  if (std::all_of(first.begin(), first.begin() + got, [](char c) { return c == 0; })) {
    return named + " is not formatted: its first sector is blank";
  }
  return named + ": damaged FAT file system: its first sector is not a FAT boot sector";
}

CheckedTree::CheckedTree(SleuthKitTree& tree, TSK_FS_INFO& fs, SleuthKitImage& image,
                         std::string where, RecordSink& sink)
    : tree_(tree), fs_(fs), image_(image), where_(std::move(where)), sink_(sink) {
  // The library keeps its own orphan folder at the last address: a root there, or past it, is
  // no folder of the disk (a path table emptied: the library found none).
  if (fs_.root_inum >= fs_.last_inum) {
    throw Damaged("no folder of it can be found (its path table is empty or damaged)");
  }
  if (IsFat(fs_)) {
    std::array<unsigned char, 512> boot{};
    if (image_.Read(static_cast<std::uint64_t>(fs_.offset), reinterpret_cast<char*>(boot.data()),
                    boot.size()) != static_cast<std::int64_t>(boot.size())) {
      throw Damaged("cannot read its boot sector");
    }
    const std::uint64_t sector = Little16(&boot[11]), per_cluster = boot[13];
    const std::uint64_t reserved = Little16(&boot[14]), fats = boot[16];
    const std::uint64_t root_entries = Little16(&boot[17]);
    const std::uint64_t total =
        Little16(&boot[19]) != 0 ? Little16(&boot[19]) : Little32(&boot[32]);
    const std::uint64_t fat_size =
        Little16(&boot[22]) != 0 ? Little16(&boot[22]) : Little32(&boot[36]);
    if (sector != 0 && per_cluster != 0) {
      const std::uint64_t data =
          reserved + fats * fat_size + (root_entries * 32 + sector - 1) / sector;
      if (total > data) last_cluster_ = (total - data) / per_cluster + 1;
      fat_offset_ = static_cast<std::uint64_t>(fs_.offset) + reserved * sector;
      cluster_bytes_ = sector * per_cluster;
    }
  }
}

ToolError CheckedTree::Damaged(const std::string& what) const {
  return ToolError(where_ + ": damaged " + FileSystemName(fs_) + " file system: " + what);
}

TreeEntry CheckedTree::Root() {
  TreeEntry root = tree_.Root();
  root_block_ = FirstBlock(root);
  return root;
}

std::uint64_t CheckedTree::FirstBlock(const TreeEntry& folder) {
  Tsk().tsk_error_reset();
  TSK_FS_FILE* file = Tsk().tsk_fs_file_open_meta(&fs_, nullptr, folder.address);
  std::uint64_t block = 0;
  if (file && file->meta && file->meta->content_ptr &&
      file->meta->content_len >= sizeof(TSK_DADDR_T)) {
    block = static_cast<const TSK_DADDR_T*>(file->meta->content_ptr)[0];
  }
  if (file) Tsk().tsk_fs_file_close(file);
  Tsk().tsk_error_reset();
  return block;
}

std::vector<TreeEntry> CheckedTree::List(const TreeEntry& folder) {
  const std::string named = FolderNamed(folder.path);
  if (folder.address >= fs_.last_inum) {
    throw Damaged(named + " is not where its entry says (the library's own folder is there)");
  }
  if (!folder.path.empty()) {
    std::uint64_t block = FirstBlock(folder);
    if (IsFat(fs_) && block == 0) block = root_block_;  // FAT's way of naming the root
    if (block == root_block_ || !walked_.insert(block).second) {
      sink_.Note(tree_.Where(folder) + ": the same folder as another one (a damaged disk links " +
                 "it twice); walked once");
      return {};
    }
  }
  if (!IsFat(fs_) || last_cluster_ == 0) return tree_.List(folder);
  // The listing first: a folder past the end of an image cut short is named as such.
  std::vector<TreeEntry> entries = tree_.List(folder);
  const std::size_t stored = CheckFatEntries(folder);
  if (entries.size() < stored) {
    throw Damaged(named + " cannot be read whole (" + std::to_string(entries.size()) +
                  " of its entries read, where its clusters hold " + std::to_string(stored) +
                  "): damaged entries, or a broken chain of its clusters");
  }
  return entries;
}

// The library leaves out unseen an entry whose first cluster lies outside the file system, or
// a file larger than the file system: the folder's own 32-byte entries, read through it. The
// number of files and folders they hold.
std::size_t CheckedTree::CheckFatEntries(const TreeEntry& folder) {
  Tsk().tsk_error_reset();
  TSK_FS_FILE* file = Tsk().tsk_fs_file_open_meta(&fs_, nullptr, folder.address);
  if (!file || !file->meta) {
    if (file) Tsk().tsk_fs_file_close(file);
    Tsk().tsk_error_reset();
    return 0;  // the listing says why
  }
  std::size_t entries = 0;
  const std::unique_ptr<TSK_FS_FILE, void (*)(TSK_FS_FILE*)> closer(
      file, [](TSK_FS_FILE* f) { Tsk().tsk_fs_file_close(f); });
  const bool fat32 = fs_.ftype == TSK_FS_TYPE_FAT32;
  const std::uint64_t fs_bytes = std::uint64_t{fs_.block_count} * fs_.block_size;
  const auto folder_bytes = static_cast<std::uint64_t>(std::max<TSK_OFF_T>(file->meta->size, 0));
  std::array<unsigned char, 16 * 1024> buffer{};
  for (std::uint64_t done = 0; done < folder_bytes;) {
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(folder_bytes - done, buffer.size()));
    const ssize_t got = Tsk().tsk_fs_file_read(file, static_cast<TSK_OFF_T>(done),
                                               reinterpret_cast<char*>(buffer.data()), wanted,
                                               TSK_FS_FILE_READ_FLAG_NONE);
    const std::size_t whole = got > 0 ? static_cast<std::size_t>(got) / 32 * 32 : 0;
    if (whole == 0) {
      throw Damaged(FolderNamed(folder.path) + " cannot be read (" +
                    (got < 0 ? SleuthKitReason() : "it ends early") + ")");
    }
    for (std::size_t at = 0; at < whole; at += 32) {
      const unsigned char* entry = buffer.data() + at;
      const unsigned char attributes = entry[11];
      if (entry[0] == 0) return entries;  // the folder's end
      if (entry[0] == 0xe5 || entry[0] == '.' || (attributes & 0x0f) == 0x0f ||
          (attributes & 0x08) != 0) {
        continue;  // deleted, its own two, a long name's piece, a label
      }
      std::string name(reinterpret_cast<const char*>(entry), 8),
          extension(reinterpret_cast<const char*>(entry) + 8, 3);
      while (!name.empty() && name.back() == ' ') name.pop_back();
      while (!extension.empty() && extension.back() == ' ') extension.pop_back();
      std::string path = folder.path.empty() ? Shown(name) : folder.path + "/" + Shown(name);
      if (!extension.empty()) path.append(".").append(Shown(extension));
      const bool is_folder = (attributes & 0x10) != 0;
      const std::uint64_t cluster =
          Little16(entry + 26) | (fat32 ? std::uint64_t{Little16(entry + 20)} << 16 : 0);
      const std::uint64_t size = Little32(entry + 28);
      if ((is_folder || cluster != 0) && (cluster < 2 || cluster > last_cluster_)) {
        throw Damaged((is_folder ? "the folder " : "the file ") + path +
                      " begins outside the file system (at cluster " + std::to_string(cluster) +
                      ", where its clusters are 2 to " + std::to_string(last_cluster_) + ")");
      }
      if (!is_folder && size > fs_bytes) {
        throw Damaged("the file " + path + " is larger than the file system (" +
                      std::to_string(size) + " bytes, of " + std::to_string(fs_bytes) + ")");
      }
      if (!is_folder && cluster != 0) CheckChain(path, cluster, size);
      ++entries;
    }
    done += whole;
  }
  return entries;
}

// The clusters a file's size needs, followed from its first through the FAT: each within the
// file system, none the chain's end before the last.
void CheckedTree::CheckChain(const std::string& path, std::uint64_t first, std::uint64_t size) {
  if (cluster_bytes_ == 0) return;
  const std::uint64_t needed = (size + cluster_bytes_ - 1) / cluster_bytes_;
  std::uint64_t cluster = first;
  for (std::uint64_t i = 1; i < needed; ++i) {
    const std::uint64_t next = FatEntry(cluster);
    if (next >= EndOfChain()) {
      throw Damaged("the file " + path + " is cut short: its chain of clusters ends after " +
                    std::to_string(i) + " of the " + std::to_string(needed) + " its size needs");
    }
    if (next < 2 || next > last_cluster_) {
      throw Damaged("the file " + path + " leads outside the file system (its chain of " +
                    "clusters goes on to cluster " + std::to_string(next) + ")");
    }
    cluster = next;
  }
}

std::uint64_t CheckedTree::EndOfChain() const {
  switch (fs_.ftype) {
    case TSK_FS_TYPE_FAT12:
      return 0xff8;
    case TSK_FS_TYPE_FAT16:
      return 0xfff8;
    default:
      return 0x0ffffff8;
  }
}

// The FAT's entry for cluster, read through a window of the first FAT.
std::uint64_t CheckedTree::FatEntry(std::uint64_t cluster) {
  const bool fat12 = fs_.ftype == TSK_FS_TYPE_FAT12, fat16 = fs_.ftype == TSK_FS_TYPE_FAT16;
  const std::uint64_t at = fat_offset_ + (fat12   ? cluster + cluster / 2
                                          : fat16 ? cluster * 2
                                                  : cluster * 4);
  if (at < window_at_ || at + 4 > window_at_ + window_length_) {
    const std::int64_t got = image_.Read(at, window_.data(), window_.size());
    window_at_ = at;
    window_length_ = got > 0 ? static_cast<std::size_t>(got) : 0;
    if (window_length_ < (fat12 || fat16 ? 2u : 4u)) throw Damaged("cannot read its FAT");
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(window_.data()) + (at - window_at_);
  if (fat12) return cluster % 2 == 0 ? Little16(bytes) & 0xfffu : Little16(bytes) >> 4;
  if (fat16) return Little16(bytes);
  return Little32(bytes) & 0x0fffffffu;
}

}  // namespace tp::catalogue_tool
