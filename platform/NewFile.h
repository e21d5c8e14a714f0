// SPDX-License-Identifier: MIT
// A new file that takes the place of a name only once it is whole: the settings file and the
// companion tool's outputs. Where the file system allows it the file is made without a name
// (O_TMPFILE), so that a process ended at any moment while it writes, even by SIGKILL, leaves
// nothing behind; the file takes its temporary name beside the target only for the rename.
// Where the file system refuses unnamed files it has the temporary name from the start, as
// such files always were made. Every file call goes through FileOps.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "platform/FileOps.h"

namespace tp::platform {

class NewFile {
 public:
  // A file to be made in folder. temporary is its name there until the rename: a fixed name,
  // whose leftover from an interrupted run is removed before it is taken, or one ending in
  // "XXXXXX", which is made unique.
  NewFile(FileOps& ops, std::filesystem::path folder, std::string temporary);
  // Closes the file if it is open, and removes the temporary name if the file took it.
  ~NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Makes the file, open for writing, with mode less the umask: its descriptor, or -1 with
  // errno set (nothing made, and nothing removed that was not this file).
  int Create(mode_t mode);
  // Gives the file its temporary name, unless it has it already. False with errno set.
  bool Name();
  // Closes the file. False with errno set; the file is closed all the same.
  bool Close();
  // Renames the named file over target: from then on the name is the target's and no longer
  // removed. False with errno set.
  bool RenameOver(const std::filesystem::path& target);

  int Fd() const { return fd_; }
  // Where the temporary name is (folder / temporary, the Xs made unique), once the file has
  // it; empty before.
  const std::filesystem::path& TemporaryPath() const { return named_; }

 private:
  // Makes a name from the pattern temporary_ and calls attempt with it until attempt succeeds
  // or fails other than with EEXIST (a fixed name is tried once, its leftover unlinked first).
  bool TakeName(bool (NewFile::*attempt)(const std::filesystem::path&, mode_t), mode_t mode);
  bool OpenNamed(const std::filesystem::path& path, mode_t mode);
  bool LinkNamed(const std::filesystem::path& path, mode_t mode);

  FileOps& ops_;
  std::filesystem::path folder_;
  std::string temporary_;
  int fd_ = -1;
  std::filesystem::path named_;
};

}  // namespace tp::platform
