// SPDX-License-Identifier: MIT
#include "platform/FileOps.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace tp::platform {

int FileOps::Open(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}
ssize_t FileOps::Write(int fd, const void* data, std::size_t size) {
  return ::write(fd, data, size);
}
int FileOps::Fchmod(int fd, mode_t mode) {
  return ::fchmod(fd, mode);
}
int FileOps::Ftruncate(int fd, off_t length) {
  return ::ftruncate(fd, length);
}
int FileOps::Fsync(int fd) {
  return ::fsync(fd);
}
int FileOps::Close(int fd) {
  return ::close(fd);
}
int FileOps::Rename(const char* from, const char* to) {
  return ::rename(from, to);
}
int FileOps::Unlink(const char* path) {
  return ::unlink(path);
}
int FileOps::Link(int fd, const char* path) {
  if (::linkat(fd, "", AT_FDCWD, path, AT_EMPTY_PATH) == 0) return 0;
  // Naming a descriptor takes a capability that only root has; anyone may name it through
  // /proc. Either fails the same way where the name is taken or the folder is not writable.
  if (errno != ENOENT && errno != EPERM) return -1;
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path, AT_SYMLINK_FOLLOW);
}

FileOps& SystemFileOps() {
  static FileOps ops;
  return ops;
}

}  // namespace tp::platform
