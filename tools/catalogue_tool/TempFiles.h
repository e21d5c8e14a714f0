// The tool's temporary files: sort runs and sorted copies, in the folder the user chose
// (-T DIR, else $TMPDIR, else /tmp), never left behind.
#pragma once

#include <filesystem>
#include <string>

namespace tp::catalogue_tool {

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

 private:
  std::filesystem::path path_;
};

}  // namespace tp::catalogue_tool
