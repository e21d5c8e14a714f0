/*
 * Gathers output in one buffer and sends it on, when full, to a stream or to a temporary file.
 * Callers construct, append as often as they like and then call Commit, which flushes the rest and
 * moves the file into place. An fd_ of 0 or more marks a temporary file still to be cleaned up,
 * and the destructor goes by that.
 */
#include "catalogue_tool/OutputFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "catalogue_tool/ToolError.h"

namespace tp::catalogue_tool {
namespace {

constexpr std::size_t kBufferBytes = 256 * 1024;

ToolError WriteError(const std::string& name) {
  return ToolError("cannot write " + name + ": " + std::strerror(errno));
}

}  // namespace

OutputFile::OutputFile(const std::string& path, std::ostream& out)
    : path_(path), buffer_(kBufferBytes) {
  if (path == "-") {
    out_ = &out;
    return;
  }
  // The suffix keeps the temporary file in the target's folder, because rename cannot move a file
  // to another file system.
  temp_ = path + ".XXXXXX";
  fd_ = ::mkostemp(temp_.data(), O_CLOEXEC);
  if (fd_ < 0) throw WriteError(path);
  // mkostemp makes the file readable by its owner only; this gives the finished file ordinary
  // permissions.
  if (::fchmod(fd_, 0644) != 0) {
    // The error is built first, since close and unlink may change errno. The cleanup is done here
    // because a constructor that throws gets no destructor call.
    const ToolError error = WriteError(path);
    ::close(fd_);
    ::unlink(temp_.c_str());
    throw error;
  }
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(temp_.c_str());
  }
}

void OutputFile::Append(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    if (used_ == buffer_.size()) Flush();
    const std::size_t n = std::min(bytes.size(), buffer_.size() - used_);
    std::memcpy(buffer_.data() + used_, bytes.data(), n);
    used_ += n;
    bytes = bytes.subspan(n);
  }
}

void OutputFile::Append(std::string_view text) {
  Append({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

void OutputFile::Flush() {
  if (out_ != nullptr) {
    out_->write(reinterpret_cast<const char*>(buffer_.data()), static_cast<std::streamsize>(used_));
    if (!*out_) throw ToolError("cannot write the standard output");
    used_ = 0;
    return;
  }
  const std::uint8_t* data = buffer_.data();
  // write may take fewer bytes than asked, so data and used_ advance by what it took, and a call
  // interrupted by a signal is repeated.
  while (used_ > 0) {
    const ssize_t n = ::write(fd_, data, used_);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw WriteError(path_);
    }
    data += n;
    used_ -= static_cast<std::size_t>(n);
  }
}

void OutputFile::Commit() {
  Flush();
  if (out_ != nullptr) {
    out_->flush();
    if (!*out_) throw ToolError("cannot write the standard output");
    return;
  }
  if (::fsync(fd_) != 0) throw WriteError(path_);
  const int fd = fd_;
  // Clearing fd_ before the close stops the destructor from closing the descriptor a second time;
  // from here on, this function removes the temporary file itself on failure.
  fd_ = -1;
  if (::close(fd) != 0) {
    const ToolError error = WriteError(path_);
    ::unlink(temp_.c_str());
    throw error;
  }
  if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
    const ToolError error = WriteError(path_);
    ::unlink(temp_.c_str());
    throw error;
  }
}

}  // namespace tp::catalogue_tool
