// SPDX-License-Identifier: MIT
// A folder of disk images, as collectors keep their piles: with build --images every image in
// it (and in its folders) is a disk of its own, told by what the file holds, and the other
// files are passed over; without it, the folder is one disk, and build counts the images among
// its files to say that --images was perhaps meant.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalogue_tool/sources/RecordSource.h"

namespace tp::catalogue_tool {

// The files under a folder, one at a time: a folder's files in name order, then its folders
// the same way. Links to files are followed, links to folders not. Memory: the names of one
// folder at a time, and the folders still to walk.
class FilesUnderFolder {
 public:
  explicit FilesUnderFolder(std::filesystem::path root);
  // The next file; none when every one was given. ToolError when a folder cannot be read,
  // after which the next call goes on with the folders after it.
  std::optional<std::filesystem::path> Next();

 private:
  std::vector<std::filesystem::path> folders_;  // still to list, the next one last
  std::vector<std::filesystem::path> files_;    // of the folder listed last, the next one last
};

// The source of the file at path when it is a disk image by what it holds: a FAT or ISO 9660
// image or a partitioned one, an ImageDisk or Teledisk floppy, a CUE sheet of a CD, a ZIP
// holding one file that is one of these. None when it is none of these (a ZIP of more files,
// a text), with why in *why when a ZIP of one file could not be taken for one; ToolError when
// it is one but cannot be read.
std::unique_ptr<RecordSource> OpenImageFile(const std::filesystem::path& path,
                                            const SourceOptions& options, std::string& why);

// Passes everything on to sink, counting on the way the files of a host folder that are disk
// images (looked into only when their name or size says they may be).
class DiskImageCounter : public RecordSink {
 public:
  explicit DiskImageCounter(RecordSink& sink) : sink_(sink) {}
  void Disk(const Cp437Text& name, const std::string& where) override { sink_.Disk(name, where); }
  void File(const FoundFile& file) override;
  void Note(const std::string& message) override { sink_.Note(message); }
  void Warning(const std::string& message) override { sink_.Warning(message); }
  std::int64_t Count() const { return count_; }

 private:
  RecordSink& sink_;
  std::int64_t count_ = 0;
};

}  // namespace tp::catalogue_tool
