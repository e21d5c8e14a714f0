/*
 * Chooses a parent folder and makes uniquely named temporary files and folders in it. A file lasts
 * as long as its descriptor, which the caller has to close; a folder lasts as long as its
 * TempFolder object.
 */
#include "catalogue_tool/TempFiles.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "catalogue_tool/ToolError.h"

namespace tp::catalogue_tool {

namespace fs = std::filesystem;

fs::path TemporaryParent(const std::string& option) {
  if (!option.empty()) return option;
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir != nullptr && *tmpdir != '\0') return tmpdir;
  return "/tmp";
}

int AnonymousFile(const fs::path& parent) {
  // mkostemp writes the chosen letters over the X's in place, so the string must be modifiable and
  // afterwards holds the real name to unlink.
  std::string name = (parent / "tradepal-run.XXXXXX").string();
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    throw ToolError("cannot make a temporary file in " + parent.string() + ": " +
                    std::strerror(errno));
  }
  ::unlink(name.c_str());
  return fd;
}

TempFolder::TempFolder(const fs::path& parent) {
  std::string name = (parent / "tradepal-catalogue.XXXXXX").string();
  if (::mkdtemp(name.data()) == nullptr) {
    throw ToolError("cannot make a temporary folder in " + parent.string() + ": " +
                    std::strerror(errno));
  }
  path_ = name;
}

TempFolder::~TempFolder() {
  // With an error code, remove_all reports a failed removal without throwing, which in a
  // destructor would end the program.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

}  // namespace tp::catalogue_tool
