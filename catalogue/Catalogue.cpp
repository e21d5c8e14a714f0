// SPDX-License-Identifier: MIT
#include "catalogue/Catalogue.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "catalogue/CatalogueRecord.h"

namespace tp::catalogue {
namespace {

namespace fs = std::filesystem;

bool WritingRefused(int error) {
  return error == EACCES || error == EPERM || error == EROFS;
}

bool IsSymbolicLink(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Whether folder lies outside the drive's folder root, once every link is followed. A folder
// that cannot be followed (it does not exist) holds no file that could be created.
bool OutsideDrive(const fs::path& folder, const fs::path& root) {
  std::error_code ec;
  const fs::path real_folder = fs::canonical(folder, ec);
  if (ec) return false;
  const fs::path real_root = fs::canonical(root, ec);
  if (ec) return true;
  const fs::path relative = real_folder.lexically_relative(real_root);
  return relative.empty() || *relative.begin() == "..";
}

}  // namespace

RecordFile OpenCatalogue(run::Context& ctx, std::string_view drive, std::string_view path) {
  const std::string name = std::string(drive) + ":" + std::string(path);
  ctx.failures.Naming(name);
  const auto host = ctx.drives.Resolve(name);
  ctx.failures.Naming(name, host.string());

  // Opened for reading and writing; O_NONBLOCK so that a FIFO in the catalogue's place cannot
  // hold the program up (it is refused below).
  constexpr int kFlags = O_CLOEXEC | O_NONBLOCK;
  bool read_only = false;
  bool existed = true;  // for the log: a missing catalogue or an empty one
  int fd = ctx.file_ops.Open(host.c_str(), O_RDWR | kFlags, 0);
  if (fd < 0 && WritingRefused(errno)) {
    // A write-protected disk, a read-only mount or a file marked read-only: the system never
    // writes a catalogue, so an existing one is read alone.
    fd = ctx.file_ops.Open(host.c_str(), O_RDONLY | kFlags, 0);
    read_only = true;
  }
  if (fd < 0 && errno == ENOENT) {
    // A missing catalogue is created by the open (and found empty below), but never through a
    // symbolic link, whose target could be anywhere: a link to nothing is a missing catalogue,
    // and the link stays. Nor is anything created outside the drive's folder.
    existed = false;
    if (IsSymbolicLink(host)) {
      throw RouteEntry{ErrorRoute::kFileErrorWithDiscard, {name, "a symbolic link to nothing"}};
    }
    if (OutsideDrive(host.parent_path(), ctx.drives.Root(name))) {
      throw FileFailure("cannot create " + name + " outside its drive");
    }
    fd = ctx.file_ops.Open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | kFlags, 0666);
    read_only = false;
  }
  if (fd < 0) throw SystemFileFailure("cannot open", name);
  RecordFile file(fd, kCatalogueRecordLength, host);

  struct stat st {};
  if (::fstat(fd, &st) != 0) throw SystemFileFailure("cannot measure", name);
  // Only a regular file is a catalogue: a folder or a device is never read, nor deleted.
  if (S_ISDIR(st.st_mode)) throw FileFailure("cannot open", name, std::strerror(EISDIR));
  if (!S_ISREG(st.st_mode)) throw FileFailure("cannot open", name, "not a regular file");

  if (file.Length() == 0) {
    // A protected file is never deleted: it fails as a file that cannot be used.
    if (read_only) throw FileFailure("cannot use", name, "empty and read-only");
    file.Close();
    if (ctx.file_ops.Unlink(host.c_str()) != 0) throw SystemFileFailure("cannot delete", name);
    throw RouteEntry{
        ErrorRoute::kFileErrorWithDiscard,
        {name, existed ? "empty (deleted)" : std::string("cannot open: ") + std::strerror(ENOENT)}};
  }
  return file;
}

}  // namespace tp::catalogue
