#include "catalogue_tool/OutputFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "catalogue_tool/InputFile.h"
#include "catalogue_tool/ToolError.h"

namespace tp::catalogue_tool {
namespace {

constexpr std::size_t kBufferBytes = 256 * 1024;

ToolError WriteError(const std::string& name) {
  return ToolError("cannot write " + name + ": " + std::strerror(errno));
}

ToolError StandardOutputError() {
  return ToolError("cannot write the standard output: " + SystemReason());
}

}  // namespace

OutputFile::OutputFile(const std::string& path, std::ostream& out) : path_(path) {
  if (path == "-") {
    out_ = &out;
    return;
  }
  struct stat old {};
  const bool exists = ::stat(path.c_str(), &old) == 0;
  if (!exists) {
    // A symbolic link that leads to no file is refused: replacing it would lose the link, and
    // following it would make a file wherever it points.
    struct stat link {};
    if (errno == ELOOP) throw WriteError(path);
    if (errno == ENOENT && ::lstat(path.c_str(), &link) == 0) {
      throw ToolError("cannot write " + path + ": a symbolic link to nothing");
    }
  }
  if (exists && !S_ISREG(old.st_mode)) {
    // A device or a FIFO is written in place: renaming over it would replace it.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) throw WriteError(path);
    writer_.emplace(fd_, path, kBufferBytes);
    return;
  }
  // A symbolic link is followed, so that the file it names is replaced, not the link.
  std::error_code ec;
  target_ = exists ? std::filesystem::canonical(path, ec).string() : path;
  if (ec) target_ = path;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const mode_t mode = exists ? (old.st_mode & 07777) : (0666 & ~mask);
  temp_ = target_ + ".XXXXXX";
  fd_ = ::mkostemp(temp_.data(), O_CLOEXEC);
  if (fd_ < 0) throw WriteError(path);
  temp_on_signal_.emplace(temp_, /*folder=*/false);
  if (::fchmod(fd_, mode) != 0) {
    const ToolError error = WriteError(path);
    ::close(fd_);
    fd_ = -1;
    ::unlink(temp_.c_str());
    throw error;
  }
  writer_.emplace(fd_, path, kBufferBytes);
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) {
    ::close(fd_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
  }
}

void OutputFile::Append(std::span<const std::uint8_t> bytes) {
  if (out_ != nullptr) {
    out_->write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
    if (!*out_) throw StandardOutputError();
    return;
  }
  writer_->Append(bytes);
}

void OutputFile::Append(std::string_view text) {
  Append({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

void OutputFile::Commit() {
  if (out_ != nullptr) {
    out_->flush();
    if (!*out_) throw StandardOutputError();
    return;
  }
  writer_->Flush();
  const int fd = fd_;
  fd_ = -1;
  if (temp_.empty()) {
    if (::close(fd) != 0) throw WriteError(path_);
    return;
  }
  if (::fsync(fd) != 0) {
    const ToolError error = WriteError(path_);
    ::close(fd);
    ::unlink(temp_.c_str());
    throw error;
  }
  if (::close(fd) != 0) {
    const ToolError error = WriteError(path_);
    ::unlink(temp_.c_str());
    throw error;
  }
  if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
    const ToolError error = WriteError(path_);
    ::unlink(temp_.c_str());
    throw error;
  }
  temp_on_signal_.reset();  // the name is the target's now
}

}  // namespace tp::catalogue_tool
