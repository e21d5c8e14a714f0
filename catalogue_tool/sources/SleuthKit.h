// SPDX-License-Identifier: MIT
// The Sleuth Kit (libtsk) as the image source uses it: an image read through a host file's
// descriptor (never by its name: the library would take "disk.001" for the first of a split
// image), its file systems, and one file system's folders as a DiskTree.
#pragma once

#include <tsk/libtsk.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "catalogue_tool/ToolError.h"
#include "catalogue_tool/files/HostFile.h"
#include "catalogue_tool/sources/DiskWalk.h"
#include "catalogue_tool/sources/FatEntries.h"
#include "catalogue_tool/sources/SharedLibrary.h"

// clang-format off
// The library's functions that the tool calls.
#define TRADEPAL_SLEUTH_KIT_FUNCTIONS(F) \
  F(tsk_error_get) \
  F(tsk_error_reset) \
  F(tsk_error_set_errno) \
  F(tsk_error_set_errstr) \
  F(tsk_img_open_external) \
  F(tsk_img_close) \
  F(tsk_fs_open_img) \
  F(tsk_fs_close) \
  F(tsk_fs_read) \
  F(tsk_fs_type_toname) \
  F(tsk_vs_open) \
  F(tsk_vs_part_get) \
  F(tsk_vs_close) \
  F(tsk_fs_dir_open_meta) \
  F(tsk_fs_dir_getsize) \
  F(tsk_fs_dir_get) \
  F(tsk_fs_dir_close) \
  F(tsk_fs_file_open_meta) \
  F(tsk_fs_file_read) \
  F(tsk_fs_file_walk) \
  F(tsk_fs_file_attr_get) \
  F(tsk_fs_file_close)
// clang-format on

namespace tp::catalogue_tool {

struct SleuthKitFunctions {
  TRADEPAL_SLEUTH_KIT_FUNCTIONS(TRADEPAL_FUNCTION_POINTER)
};

// The library's functions, the library loaded by the first call (SharedLibrary.h); ToolError
// "cannot read disk images: libtsk.so.19 is not installed" when it cannot be.
const SleuthKitFunctions& Tsk();

// The library's last failure as text, then forgotten.
std::string SleuthKitReason();

struct FileSystemCloser {
  void operator()(TSK_FS_INFO* fs) const { Tsk().tsk_fs_close(fs); }
};
using FileSystem = std::unique_ptr<TSK_FS_INFO, FileSystemCloser>;

// An image for the library, over a host file. Of an ISO 9660 image it keeps the primary volume
// identifier, and hides the Joliet descriptors from the library, so that it reads the level-1
// names DOS showed (MSCDEX never read Joliet) rather than the long ones.
class SleuthKitImage {
 public:
  // ToolError when the library is missing or refuses the image (it is empty).
  explicit SleuthKitImage(std::unique_ptr<HostFile> file);
  ~SleuthKitImage();
  SleuthKitImage(const SleuthKitImage&) = delete;
  SleuthKitImage& operator=(const SleuthKitImage&) = delete;

  // The FAT12/16/32 file system at offset, or else (with iso) the ISO 9660 one; none when
  // there is none (the library's reason in SleuthKitReason).
  FileSystem OpenFileSystem(std::uint64_t offset, bool iso);
  // The allocated partitions of the image's partition table (none without one).
  struct Partition {
    std::uint64_t offset = 0;
    std::string description;  // the library's: "DOS FAT16 (0x06)", "Linux (0x83)"
    int number = 0;  // as fdisk numbers it: 1-4 the primary table's slots, 5 on the logical ones
  };
  std::vector<Partition> Partitions();

  std::uint64_t Size() const { return file_->Size(); }
  const std::string& IsoVolumeId() const { return iso_volume_id_; }

  // The library's read of the image: the file's bytes, Joliet descriptors hidden.
  std::int64_t Read(std::uint64_t offset, char* buffer, std::size_t length);

 private:
  void ReadVolumeDescriptors();

  std::unique_ptr<HostFile> file_;
  TSK_IMG_INFO* image_ = nullptr;
  std::string iso_volume_id_;
  std::vector<std::uint64_t> joliet_offsets_;  // the escape sequences of Joliet descriptors
};

// "FAT12", "FAT16", "FAT32", "ISO 9660".
std::string FileSystemName(const TSK_FS_INFO& fs);

// True for FAT12, FAT16 and FAT32 (not exFAT).
bool IsFat(const TSK_FS_INFO& fs);

// The folders of one file system. where names it in notes ("games.img", "hd.img, partition
// 2"). On FAT a file goes by its 8.3 name (the long one beside it); on ISO 9660 by its level-1
// name without the version.
class SleuthKitTree : public DiskTree {
 public:
  SleuthKitTree(TSK_FS_INFO& fs, std::string where)
      : fs_(fs), where_(std::move(where)), cut_(IsFat(fs) && FatMissingBytes(fs) > 0) {}

  // The FAT volume label of the root folder (DOS's VOL), blanks dropped; empty when none.
  std::string FatLabel();
  // Of a FAT file system its image cuts short, the files listed so far whose data lie past
  // the image's end (they have no description: their bytes are not read).
  std::int64_t FilesPastEnd() const { return files_past_end_; }

  TreeEntry Root() override;
  std::vector<TreeEntry> List(const TreeEntry& folder) override;
  std::unique_ptr<ByteReader> Open(const TreeEntry& file) override;
  // On FAT straight from the file's first cluster: no FAT chain walked, no file opened.
  std::size_t ReadStart(const TreeEntry& file, std::span<char> buffer) override;
  std::string Where(const TreeEntry& entry) const override;

 private:
  ToolError Damaged(const std::string& what) const;
  // Of an image cut short: the folder lies past its end.
  ToolError PastEnd(const TreeEntry& folder) const;

  TSK_FS_INFO& fs_;
  std::string where_;
  bool cut_ = false;
  std::int64_t files_past_end_ = 0;
  // FAT's layout from its boot sector, read by the first ReadStart: where cluster 2 begins
  // and the bytes of a cluster (0: not read yet, or not usable).
  bool layout_read_ = false;
  std::uint64_t clusters_at_ = 0, cluster_bytes_ = 0;
};

}  // namespace tp::catalogue_tool
