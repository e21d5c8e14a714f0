// SPDX-License-Identifier: MIT
#include "platform/NewFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <string_view>
#include <utility>

namespace tp::platform {
namespace {

constexpr std::string_view kUnique = "XXXXXX";
constexpr int kTries = 100;

// The pattern with its trailing Xs replaced by random letters and digits, for the attempt-th
// try at a free name.
std::string Unique(std::string pattern, int attempt) {
  constexpr std::string_view kLetters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // Without the kernel's random bytes, the process, the time and the attempt still differ.
  std::uint64_t random = (static_cast<std::uint64_t>(::getpid()) << 40) ^
                         static_cast<std::uint64_t>(::time(nullptr)) ^
                         (static_cast<std::uint64_t>(attempt + 1) * 0x9E3779B97F4A7C15u);
  std::uint64_t kernel = 0;
  if (::getrandom(&kernel, sizeof kernel, GRND_NONBLOCK) == sizeof kernel) random ^= kernel;
  for (std::size_t i = pattern.size() - kUnique.size(); i < pattern.size(); ++i) {
    pattern[i] = kLetters[random % kLetters.size()];
    random /= kLetters.size();
  }
  return pattern;
}

}  // namespace

NewFile::NewFile(FileOps& ops, std::filesystem::path folder, std::string temporary)
    : ops_(ops), folder_(std::move(folder)), temporary_(std::move(temporary)) {}

NewFile::~NewFile() {
  if (fd_ >= 0) ops_.Close(fd_);
  if (!named_.empty()) ops_.Unlink(named_.c_str());
}

int NewFile::Create(mode_t mode) {
  fd_ = ops_.Open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (fd_ >= 0) return fd_;
  // EISDIR: a kernel without unnamed files; EOPNOTSUPP: a file system without them.
  if (errno != EOPNOTSUPP && errno != EISDIR) return -1;
  return TakeName(&NewFile::OpenNamed, mode) ? fd_ : -1;
}

bool NewFile::Name() {
  return !named_.empty() || TakeName(&NewFile::LinkNamed, 0);
}

bool NewFile::Close() {
  const int fd = std::exchange(fd_, -1);
  return ops_.Close(fd) == 0;
}

bool NewFile::RenameOver(const std::filesystem::path& target) {
  if (ops_.Rename(named_.c_str(), target.c_str()) != 0) return false;
  named_.clear();
  return true;
}

bool NewFile::TakeName(bool (NewFile::*attempt)(const std::filesystem::path&, mode_t),
                       mode_t mode) {
  if (!temporary_.ends_with(kUnique)) {
    const std::filesystem::path path = folder_ / temporary_;
    ops_.Unlink(path.c_str());  // a leftover of an interrupted run; the name is ours
    return (this->*attempt)(path, mode);
  }
  for (int i = 0; i < kTries; ++i) {
    if ((this->*attempt)(folder_ / Unique(temporary_, i), mode)) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

bool NewFile::OpenNamed(const std::filesystem::path& path, mode_t mode) {
  // O_EXCL: never through a link, never over what another process has just made.
  fd_ = ops_.Open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd_ < 0) return false;
  named_ = path;
  return true;
}

bool NewFile::LinkNamed(const std::filesystem::path& path, mode_t) {
  if (ops_.Link(fd_, path.c_str()) != 0) return false;
  named_ = path;
  return true;
}

}  // namespace tp::platform
