// SPDX-License-Identifier: MIT
// Damage The Sleuth Kit does not survive, or passes over without a word, looked for before and
// while the library reads a file system: what would hang it, and what it would silently leave
// out of the catalogue. Each finding is a ToolError "WHERE: damaged FS file system: WHAT".
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "catalogue_tool/files/HostFile.h"
#include "catalogue_tool/sources/DiskWalk.h"
#include "catalogue_tool/sources/SleuthKit.h"

namespace tp::catalogue_tool {

// The directory records of the ISO 9660 file system at offset of image, walked from the
// primary volume descriptor's root before the library reads them: a record that runs past its
// sector, a file or folder past the end of the file system, a System Use entry of length 0 (the
// library would loop for ever on it) or a continuation area past its sector. Nothing when the
// image holds no ISO 9660 volume there. Bounded: each folder's extent is read once.
void CheckIsoRecords(ByteReader& image, std::uint64_t offset, const std::string& where);

// Why a partition its table calls FAT is no disk, when the library finds no FAT file system in
// it, as one line: "hd.img, partition 5 (DOS FAT16 (0x06)) is not formatted: its first sector
// is blank", else damage of its boot sector.
std::string UnreadFatPartition(SleuthKitImage& image, const SleuthKitImage::Partition& partition,
                               const std::string& where);

// The folders of a file system as the library lists them, checked on the way: a folder the
// library would take for its own orphan folder (it would wait on its own lock), a folder that is
// another folder again (a FAT folder whose first cluster is another's: walked once, with a
// note), and on FAT the entries the library leaves out unseen (a first cluster outside the file
// system, a file larger than it, a chain of clusters that breaks).
class CheckedTree : public DiskTree {
 public:
  CheckedTree(SleuthKitTree& tree, TSK_FS_INFO& fs, SleuthKitImage& image, std::string where,
              RecordSink& sink);

  TreeEntry Root() override;
  std::vector<TreeEntry> List(const TreeEntry& folder) override;
  std::unique_ptr<ByteReader> Open(const TreeEntry& file) override { return tree_.Open(file); }
  bool MayBeArchive(const TreeEntry& file) const override { return tree_.MayBeArchive(file); }
  std::size_t ReadStart(const TreeEntry& file, std::span<char> buffer) override {
    return tree_.ReadStart(file, buffer);
  }
  std::string Where(const TreeEntry& entry) const override { return tree_.Where(entry); }

 private:
  ToolError Damaged(const std::string& what) const;
  // The first block of the folder's data (the FAT folder's first cluster); none when unknown.
  std::uint64_t FirstBlock(const TreeEntry& folder);
  std::size_t CheckFatEntries(const TreeEntry& folder);
  void CheckChain(const std::string& path, std::uint64_t first, std::uint64_t size);
  std::uint64_t EndOfChain() const;
  std::uint64_t FatEntry(std::uint64_t cluster);

  SleuthKitTree& tree_;
  TSK_FS_INFO& fs_;
  SleuthKitImage& image_;
  std::string where_;
  RecordSink& sink_;
  std::set<std::uint64_t> walked_;  // the first blocks of the folders listed
  std::uint64_t root_block_ = 0;
  // FAT's geometry, from its boot sector.
  std::uint64_t last_cluster_ = 0;
  std::uint64_t fat_offset_ = 0, cluster_bytes_ = 0;
  std::array<char, 4096> window_{};  // of the first FAT, from window_at_
  std::uint64_t window_at_ = 0;
  std::size_t window_length_ = 0;
};

}  // namespace tp::catalogue_tool
