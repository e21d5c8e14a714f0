// SPDX-License-Identifier: MIT
// The few POSIX file calls that writing the settings makes (and NewFile, for every file that
// replaces another once whole), behind a seam so that a test can make any one step fail as a
// full or broken disk would.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace tp::platform {

class FileOps {
 public:
  virtual ~FileOps() = default;
  // Each returns what the POSIX call returns (-1 with errno set on failure).
  virtual int Open(const char* path, int flags, mode_t mode);
  virtual ssize_t Write(int fd, const void* data, std::size_t size);
  virtual int Fchmod(int fd, mode_t mode);
  virtual int Ftruncate(int fd, off_t length);
  virtual int Fsync(int fd);
  virtual int Close(int fd);
  virtual int Rename(const char* from, const char* to);
  virtual int Unlink(const char* path);
  // Gives the unnamed file open at fd (O_TMPFILE) the name path, as linkat does.
  virtual int Link(int fd, const char* path);
};

// The real calls.
FileOps& SystemFileOps();

}  // namespace tp::platform
