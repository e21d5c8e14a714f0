#include "catalogue_tool/OutputFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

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
  const std::filesystem::path target(target_);
  new_file_.emplace(platform::SystemFileOps(),
                    target.has_parent_path() ? target.parent_path() : ".",
                    target.filename().string() + ".XXXXXX");
  fd_ = new_file_->Create(mode);
  if (fd_ < 0) throw WriteError(path);
  if (!new_file_->TemporaryPath().empty()) {
    temp_on_signal_.emplace(new_file_->TemporaryPath(), /*folder=*/false);
  }
  if (::fchmod(fd_, mode) != 0) throw WriteError(path);
  writer_.emplace(fd_, path, kBufferBytes);
}

OutputFile::~OutputFile() {
  if (!new_file_ && fd_ >= 0) ::close(fd_);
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
  if (!new_file_) {
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) throw WriteError(path_);
    return;
  }
  // On failure the new file goes with new_file_, its temporary name if it has one.
  if (::fsync(fd_) != 0) throw WriteError(path_);
  // Named and renamed with the ending signals held off: a signal between the two would
  // leave the temporary name.
  const HeldSignals held;
  if (!new_file_->Name() || !new_file_->Close() || !new_file_->RenameOver(target_)) {
    throw WriteError(path_);
  }
  temp_on_signal_.reset();  // the name is the target's now
}

}  // namespace tp::catalogue_tool
