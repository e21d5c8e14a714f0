// SPDX-License-Identifier: MIT
// A small tmpfs mounted on a folder for one test: a disk that fills at a size the test chooses.
#pragma once

#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace tp::test {

class SmallTmpfs {
 public:
  // Makes folder when missing and mounts a tmpfs of size ("300k", "1m") on it.
  SmallTmpfs(const std::filesystem::path& folder, const std::string& size) : folder_(folder) {
    std::filesystem::create_directories(folder_);
    mounted_ = ::geteuid() == 0 &&
               ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
  }
  ~SmallTmpfs() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;

  // False when this process may not mount one (it is not root): skip the test then.
  bool Mounted() const { return mounted_; }

 private:
  std::filesystem::path folder_;
  bool mounted_ = false;
};

}  // namespace tp::test
