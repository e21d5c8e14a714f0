// A file that the tool writes (records or text): through a temporary file beside it, renamed into
// place only when everything was written, so that a failure never leaves a partial file and never
// harms the file it replaces; "-" writes to the tool's standard output instead.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tp::catalogue_tool {

class OutputFile {
 public:
  // path "-" is out. ToolError when the temporary file cannot be made.
  OutputFile(const std::string& path, std::ostream& out);
  // Without Commit: the temporary file is removed, the target left as it was.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void Append(std::span<const std::uint8_t> bytes);
  void Append(std::string_view text);
  // Writes out, syncs and renames into place. ToolError on failure.
  void Commit();

  const std::string& Name() const { return path_; }

 private:
  void Flush();

  std::string path_;
  std::ostream* out_ = nullptr;  // for "-"
  std::string temp_;
  int fd_ = -1;
  std::vector<std::uint8_t> buffer_;
  std::size_t used_ = 0;
};

}  // namespace tp::catalogue_tool
