// SPDX-License-Identifier: MIT
// The walk every disk gets, whatever holds it (a host folder, a file system in an image):
// every file of every folder, each with its description as DOS kept it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "catalogue_tool/files/HostFile.h"
#include "catalogue_tool/sources/RecordSource.h"

namespace tp::catalogue_tool {

// One entry of a folder.
struct TreeEntry {
  std::string name;       // the name DOS shows (UTF-8): 8.3 on FAT, level 1 on ISO 9660
  std::string long_name;  // a longer name beside it (FAT's long name), or empty
  std::uint64_t size = 0;
  bool folder = false;
  // The entry's place in its tree, for the tree alone: folders at the same address are one
  // (0: the tree links no folder twice).
  std::uint64_t address = 0;
  // FAT: the first cluster of a file's data, for ReadStart (0: none known).
  std::uint64_t first_cluster = 0;
  std::string path;  // its path in the tree, for Open and for notes
  // What the tree keeps of the folder the entry is in, for the tree alone (a host folder's
  // descriptor); none when it needs nothing.
  std::shared_ptr<const void> parent;
};

// The folders of one disk.
class DiskTree {
 public:
  virtual ~DiskTree() = default;
  // The root folder.
  virtual TreeEntry Root() = 0;
  // The files and folders in folder (not "." and ".."): the entries a user sees, without
  // volume labels, deleted entries or the library's own. Throws ToolError when the folder
  // cannot be read.
  virtual std::vector<TreeEntry> List(const TreeEntry& folder) = 0;
  // The file's bytes. None when the user may not read it (a host file's mode), which costs
  // the file its description only; ToolError when the disk fails.
  virtual std::unique_ptr<ByteReader> Open(const TreeEntry& file) = 0;
  // False when the file cannot be an archive and need not be read for a FILE_ID.DIZ (a tree
  // whose reads cost more than its first bytes tells by the name); true to look into it.
  virtual bool MayBeArchive(const TreeEntry& /*file*/) const { return true; }
  // The first bytes of the file, up to buffer's size: what tells an archive. A tree that can
  // read them without opening the file overrides it.
  virtual std::size_t ReadStart(const TreeEntry& file, std::span<char> buffer) {
    const std::unique_ptr<ByteReader> bytes = Open(file);
    return bytes ? bytes->ReadAt(0, buffer) : 0;
  }
  // Where the entry is, for notes: "/srv/DISK1/A.ZIP", "games.img:GAMES/A.ZIP".
  virtual std::string Where(const TreeEntry& entry) const = 0;
};

// Hands sink every file in every folder of tree, named by its DOS name, with the description
// DESCRIPT.ION or FILES.BBS of its folder gives it, else the FILE_ID.DIZ inside it when it is
// an archive (none without options.descriptions). The description files themselves are read,
// not handed over, unless options.all_files. Each folder is walked once, however the tree
// links them. Memory: one folder's entries at a time, and the folders still to walk. With
// options.sums, each file's data is read for its content sums and date (FoundFile::sums).
void WalkDisk(DiskTree& tree, const SourceOptions& options, RecordSink& sink);

}  // namespace tp::catalogue_tool
