// SPDX-License-Identifier: MIT
#include "catalogue_tool/files/OutputFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "catalogue_tool/ToolError.h"
#include "catalogue_tool/files/InputFile.h"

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
  // A file system without modes (FAT, mounted in user space or by the kernel) refuses to set
  // one: the new file keeps the mode it has there.
  if (::fchmod(fd_, mode) != 0 && errno != ENOSYS && errno != EPERM && errno != EOPNOTSUPP) {
    throw WriteError(path);
  }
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

FolderOutputs::FolderOutputs(const std::filesystem::path& folder) : folder_(folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  if (ec) throw ToolError("cannot make the folder " + folder_.string() + ": " + ec.message());
  private_.emplace(folder_);
}

namespace {

// The mode of the regular file at path, none when nothing or a symbolic link stands there;
// ToolError for anything else.
std::optional<mode_t> ReplaceableMode(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::nullopt;
    throw WriteError(path.string());
  }
  if (S_ISLNK(st.st_mode)) return std::nullopt;
  if (!S_ISREG(st.st_mode)) {
    throw ToolError("cannot replace " + path.string() + ": not a regular file or a symbolic link");
  }
  return static_cast<mode_t>(st.st_mode & 07777);
}

}  // namespace

std::filesystem::path FolderOutputs::Stage(const std::string& name) {
  staged_.emplace_back(name, ReplaceableMode(InFolder(name)));
  const std::filesystem::path staged = private_->Path() / name;
  private_->Track(staged, /*folder=*/false);
  return staged;
}

namespace {

// How a staged file went into place, for putting back what was there.
enum class Placed {
  kNew,        // nothing stood there
  kExchanged,  // what stood there is in the private folder now, under the staged name
  kReplaced,   // what stood there is gone (a file system that cannot exchange names)
};

Placed Place(const std::filesystem::path& staged, const std::filesystem::path& target) {
  if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    return Placed::kNew;
  }
  if (errno == EEXIST) {
    if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
      struct stat old {};
      if (::lstat(staged.c_str(), &old) == 0 && S_ISDIR(old.st_mode)) {
        // A folder made there since the check: it goes back, and the new file too.
        ::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE);
        throw ToolError("cannot replace " + target.string() +
                        ": not a regular file or a symbolic link");
      }
      return Placed::kExchanged;
    }
  }
  if (errno != EINVAL) throw WriteError(target.string());
  if (std::rename(staged.c_str(), target.c_str()) != 0) throw WriteError(target.string());
  return Placed::kReplaced;
}

void PutBack(const std::filesystem::path& staged, const std::filesystem::path& target,
             Placed placed) {
  if (placed == Placed::kExchanged) {
    ::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE);
  } else if (placed == Placed::kNew) {
    ::rename(target.c_str(), staged.c_str());
  }
}

}  // namespace

void FolderOutputs::Publish() {
  const HeldSignals held;
  // Checked again, all before any is renamed: something else may stand there by now.
  for (auto& [name, mode] : staged_) mode = ReplaceableMode(InFolder(name));
  // Each name is exchanged with what stands there, so that a list that cannot be put in place
  // (another user's, in a shared folder) puts back the ones before it.
  std::vector<Placed> placed;
  try {
    for (const auto& [name, mode] : staged_) {
      const std::filesystem::path staged = private_->Path() / name;
      if (mode) ::chmod(staged.c_str(), *mode);
      placed.push_back(Place(staged, InFolder(name)));
    }
  } catch (...) {
    for (std::size_t i = placed.size(); i-- > 0;) {
      PutBack(private_->Path() / staged_[i].first, InFolder(staged_[i].first), placed[i]);
    }
    throw;
  }
}

}  // namespace tp::catalogue_tool
