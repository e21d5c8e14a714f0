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
  return ToolError("cannot write the standard output: " +
                   (errno == EBADF ? std::string("it is closed") : SystemReason()));
}

}  // namespace

OutputFile::OutputFile(const std::string& path, std::ostream& out, const std::string& shown)
    : path_(shown.empty() ? path : shown) {
  if (path == "-") {
    out_ = &out;
    return;
  }
  // The name is replaced, never followed or opened: a symbolic link there gives way to the
  // new file, and a FIFO, a device or a folder there is refused.
  const std::optional<mode_t> old_mode = ReplaceableMode(path, path_);
  target_ = path;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const mode_t mode = old_mode.value_or(0666 & ~mask);
  const std::filesystem::path target(target_);
  new_file_.emplace(platform::SystemFileOps(),
                    target.has_parent_path() ? target.parent_path() : ".",
                    target.filename().string() + ".XXXXXX");
  fd_ = new_file_->Create(mode);
  if (fd_ < 0) throw WriteError(path_);
  if (!new_file_->TemporaryPath().empty()) {
    temp_on_signal_.emplace(new_file_->TemporaryPath(), /*folder=*/false);
  }
  // A file system without modes (FAT, mounted in user space or by the kernel) refuses to set
  // one: the new file keeps the mode it has there.
  if (::fchmod(fd_, mode) != 0 && errno != ENOSYS && errno != EPERM && errno != EOPNOTSUPP) {
    throw WriteError(path_);
  }
  writer_.emplace(fd_, path_, kBufferBytes);
}

OutputFile::~OutputFile() = default;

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

std::optional<mode_t> ReplaceableMode(const std::filesystem::path& path, const std::string& shown) {
  const std::string name = shown.empty() ? path.string() : shown;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::nullopt;
    throw WriteError(name);
  }
  if (S_ISLNK(st.st_mode)) return std::nullopt;
  if (!S_ISREG(st.st_mode)) {
    throw ToolError("cannot replace " + name + ": not a regular file or a symbolic link");
  }
  return static_cast<mode_t>(st.st_mode & 07777);
}

void CheckOutputName(const std::string& path, bool replace) {
  if (path == "-") return;
  ReplaceableMode(path);
  struct stat st {};
  if (!replace && ::lstat(path.c_str(), &st) == 0) {
    throw ToolError(path + (S_ISLNK(st.st_mode) ? " exists (a symbolic link)" : " exists") +
                    "; give --force to replace it");
  }
}

namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the folder inner is outer or lies in it, both canonical.
bool WithinFolder(const std::filesystem::path& inner, const std::filesystem::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // the empty last part of "/srv/"
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

}  // namespace

void RefuseOutputAmongSources(const std::string& path, const std::vector<std::string>& sources) {
  if (path == "-") return;
  struct stat link {
  }, file{};
  const bool linked = ::lstat(path.c_str(), &link) == 0;
  const bool there = ::stat(path.c_str(), &file) == 0;
  std::error_code ec;
  const std::filesystem::path parent = std::filesystem::absolute(path, ec).parent_path();
  const std::filesystem::path folder = std::filesystem::canonical(parent, ec);
  const bool folder_known = !ec;
  for (const std::string& source : sources) {
    struct stat st {};
    if (source == kStandardStream) continue;
    if (::stat(source.c_str(), &st) != 0) continue;  // the source's own error comes later
    if ((linked && SameFile(st, link)) || (there && SameFile(st, file))) {
      throw ToolError("cannot write " + path + ": it is the source " + source +
                      ", which the catalogue would replace; give another -o FILE");
    }
    if (!S_ISDIR(st.st_mode) || !folder_known) continue;
    const std::filesystem::path source_folder = std::filesystem::canonical(source, ec);
    if (!ec && WithinFolder(folder, source_folder)) {
      throw ToolError("cannot write " + path + ": it is in the source folder " + source +
                      ", where it would be catalogued itself; write it elsewhere");
    }
  }
}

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
