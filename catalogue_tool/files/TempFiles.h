// SPDX-License-Identifier: MIT
// The tool's temporary files: sort runs and sorted copies, in the folder the user chose
// (-T DIR, else $TMPDIR, else /tmp), never left behind.
#pragma once

#include <signal.h>

#include <deque>
#include <filesystem>
#include <string>

namespace tp::catalogue_tool {

// A name to remove should the tool be ended by a signal (an interrupt, a termination, a
// hang-up, a pipe closed under it) while it stands: a temporary file or folder of the work in
// progress. The names are kept in a table of fixed size, so that the signal's handler needs no
// more than unlink and rmdir; a folder is removed once the files in it are.
class RemovedOnSignal {
 public:
  RemovedOnSignal(const std::filesystem::path& path, bool folder);
  // Forgets the name; whatever stands there stays.
  ~RemovedOnSignal();
  RemovedOnSignal(const RemovedOnSignal&) = delete;
  RemovedOnSignal& operator=(const RemovedOnSignal&) = delete;

 private:
  int slot_ = -1;  // none when the table was full
};

// Makes the ending signals remove the names still kept, then end the tool as they would have.
// A signal that is ignored stays ignored. For the program's main, once.
void RemoveTemporariesOnSignal();

// Holds the ending signals off while it stands, around steps that must not be cut in two (a
// file's temporary name given and renamed, a set of files put in place): a signal that comes
// meanwhile takes effect once it goes.
class HeldSignals {
 public:
  HeldSignals();
  ~HeldSignals();
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t old_;
};

// The folder for temporary files: option (from -T) when given, else $TMPDIR, else /tmp.
std::filesystem::path TemporaryParent(const std::string& option);

// A new file in parent, open for reading and writing and already unlinked, so that it goes
// away with its descriptor whatever happens. ToolError on failure.
int AnonymousFile(const std::filesystem::path& parent);

// A private folder (mode 0700) in parent, removed with everything in it at the end.
class TempFolder {
 public:
  explicit TempFolder(const std::filesystem::path& parent);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  // Something made in the folder, removed with it should a signal end the tool.
  void Track(const std::filesystem::path& path, bool folder);

 private:
  std::filesystem::path path_;
  std::deque<RemovedOnSignal> removed_on_signal_;
};

}  // namespace tp::catalogue_tool
