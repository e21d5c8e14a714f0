#include "platform/FileOps.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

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

FileOps& SystemFileOps() {
  static FileOps ops;
  return ops;
}

}  // namespace tp::platform
