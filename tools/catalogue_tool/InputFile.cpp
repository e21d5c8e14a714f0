/*
 * Checks that a path names an existing regular file, not empty unless the caller allows it, and
 * then opens it for reading as a RecordFile. Failures found here become a ToolError that names the
 * path.
 */
#include "catalogue_tool/InputFile.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "catalogue_tool/ToolError.h"

namespace tp::catalogue_tool {

namespace fs = std::filesystem;

void CheckInputFile(const fs::path& path, const char* what, bool allow_empty) {
  std::error_code ec;
  const auto status = fs::status(path, ec);
  if (!fs::exists(status)) throw ToolError(path.string() + ": no such " + what);
  // status follows symbolic links, so a link to a regular file passes, while a folder or a FIFO is
  // refused before its size is asked for.
  if (!fs::is_regular_file(status)) throw ToolError(path.string() + ": not a file");
  const auto size = fs::file_size(path, ec);
  if (ec) throw ToolError(path.string() + ": " + ec.message());
  if (size == 0 && !allow_empty) throw ToolError(path.string() + ": the " + what + " is empty");
}

catalogue::RecordFile OpenInputFile(const fs::path& path, std::size_t record_length,
                                    const char* what, bool allow_empty) {
  CheckInputFile(path, what, allow_empty);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw ToolError("cannot open " + path.string() + ": " + std::strerror(errno));
  return catalogue::RecordFile(fd, record_length, path);
}

}  // namespace tp::catalogue_tool
