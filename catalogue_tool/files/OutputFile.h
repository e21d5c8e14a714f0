// SPDX-License-Identifier: MIT
// A file that the tool writes (records or text): through a new file beside it, renamed into
// place only when everything was written, so that a failure never leaves a partial file and
// never harms the file it replaces; "-" writes to the tool's standard output instead. The new
// file has no name until it is whole where the file system allows it (so that even a kill
// leaves nothing), else the temporary name FILE.XXXXXX from the start.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue_tool/files/RecordIo.h"
#include "catalogue_tool/files/TempFiles.h"
#include "platform/NewFile.h"

namespace tp::catalogue_tool {

// Every output of the tool follows one rule: its name is replaced, never followed or opened. A
// symbolic link there gives way to the new file (the file it names is not touched, nor made);
// a FIFO, a device or a folder there is refused before anything is written; a regular file
// replaced gives its mode to the new one. "-" is standard output.
class OutputFile {
 public:
  // path "-" is out. A new file gets 0666 less the umask. shown, when given, names the file in
  // errors in path's stead (a file written in a private folder, by the name it will have).
  // ToolError when the file cannot be made.
  OutputFile(const std::string& path, std::ostream& out, const std::string& shown = "");
  // Without Commit: the new file is removed, the target left as it was.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void Append(std::span<const std::uint8_t> bytes);
  void Append(std::string_view text);
  // Writes out, syncs and renames into place. ToolError on failure.
  void Commit();

  const std::string& Name() const { return path_; }

 private:
  std::string path_;                           // how errors name it
  std::ostream* out_ = nullptr;                // for "-"
  std::string target_;                         // the name replaced
  std::optional<platform::NewFile> new_file_;  // none for "-"
  std::optional<RemovedOnSignal> temp_on_signal_;
  int fd_ = -1;  // the new file's
  std::optional<RecordWriter> writer_;
};

// The mode of the regular file at path, none when nothing or a symbolic link stands there;
// ToolError "cannot replace NAME: not a regular file or a symbolic link" for anything else
// (shown, when given, is NAME).
std::optional<mode_t> ReplaceableMode(const std::filesystem::path& path,
                                      const std::string& shown = "");

// An output's name checked before a command reads anything, so that it fails at once and not
// after a long walk: ToolError when what stands there may not be replaced, and, unless
// replace, when anything (a link to nothing too) stands there. "-" passes.
void CheckOutputName(const std::string& path, bool replace);

// ToolError, before anything is read, when the output at path would replace one of sources
// (the same file by device and inode, through a link too) or lies in one that is a folder,
// where it would be catalogued itself. "-" passes.
void RefuseOutputAmongSources(const std::string& path, const std::vector<std::string>& sources);

// Files that a command writes into a folder as one set (compare's swap lists, club's needs
// lists), put in place only when all of them are whole: each is written in a private folder
// made inside that folder (tradepal-catalogue.XXXXXX), and all are renamed into it together at
// the end, the ending signals held off until the last is there. A failure or an ending signal
// before then leaves the folder as it was, and the private folder goes. A name in the folder is
// replaced, never followed: a symbolic link there gives way to the new file (the file it names
// is not touched); a FIFO, a device or a folder there is refused, never opened. A regular file
// replaced gives its mode to the new one.
class FolderOutputs {
 public:
  // Makes folder, and its parents, when missing. ToolError when it cannot be made.
  explicit FolderOutputs(const std::filesystem::path& folder);

  // Where the file name is written until Publish, in the private folder; ToolError when what
  // stands at name in the folder cannot be replaced.
  std::filesystem::path Stage(const std::string& name);
  // Renames every staged file into the folder. ToolError on failure.
  void Publish();

  // name in the folder itself.
  std::filesystem::path InFolder(const std::string& name) const { return folder_ / name; }

 private:
  std::filesystem::path folder_;
  std::optional<TempFolder> private_;
  std::vector<std::pair<std::string, std::optional<mode_t>>> staged_;  // name, mode replaced
};

}  // namespace tp::catalogue_tool
