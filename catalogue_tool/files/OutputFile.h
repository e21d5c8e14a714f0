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

class OutputFile {
 public:
  // path "-" is out. A file that is replaced keeps its mode; a new one gets 0666 less the
  // umask; a device or FIFO is written in place; a symbolic link is followed, and one that
  // leads to no file (or into a loop) refused. ToolError when the file cannot be made.
  OutputFile(const std::string& path, std::ostream& out);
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
  std::string path_;
  std::ostream* out_ = nullptr;  // for "-"
  std::string target_;           // what is replaced: path, or the file its symbolic link names
  std::optional<platform::NewFile> new_file_;  // none when writing in place
  std::optional<RemovedOnSignal> temp_on_signal_;
  int fd_ = -1;  // the new file's, or the device's written in place
  std::optional<RecordWriter> writer_;
};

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
