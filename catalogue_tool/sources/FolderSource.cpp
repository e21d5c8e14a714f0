// SPDX-License-Identifier: MIT
// A folder of the host as one disk, named after the folder: every file under it, links to files
// followed, links to folders not (so no folder is walked twice).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include <filesystem>
#include <system_error>

#include "catalogue_tool/ToolError.h"
#include "catalogue_tool/files/HostFile.h"
#include "catalogue_tool/files/InputFile.h"
#include "catalogue_tool/sources/ArchiveSignature.h"
#include "catalogue_tool/sources/DiskWalk.h"
#include "catalogue_tool/sources/RecordSource.h"

namespace tp::catalogue_tool {
namespace {

namespace fs = std::filesystem;

// The folder's own name, also for "." and "dir/".
std::string FolderName(const fs::path& dir) {
  std::error_code ec;
  const fs::path canonical = fs::weakly_canonical(fs::absolute(dir), ec);
  return (ec ? dir : canonical).filename().string();
}

// A folder of the walk, open: its entries are opened and looked at from it (openat, fstatat),
// never by a path, so that a tree deeper than PATH_MAX is walked as any other. Held by the
// entries listed in it while they wait, so that the folders open are those of the path the
// walk is on.
struct OpenFolder {
  explicit OpenFolder(int descriptor) : fd(descriptor) {}
  ~OpenFolder() { ::close(fd); }
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;
  int fd;
};

// A host path as messages show it: a path longer than a line is cut in its middle.
std::string ShownPath(const std::string& path) {
  constexpr std::size_t kKept = 120;  // of each end
  if (path.size() <= 2 * kKept + 5) return path;
  const auto boundary = [&](std::size_t at) {  // not inside a UTF-8 character
    while (at > 0 && (static_cast<unsigned char>(path[at]) & 0xc0) == 0x80) --at;
    return at;
  };
  const std::size_t head = boundary(kKept), tail = boundary(path.size() - kKept);
  return path.substr(0, head) + "[...]" + path.substr(tail);
}

class HostTree : public DiskTree {
 public:
  HostTree(fs::path root, RecordSink& sink) : root_(std::move(root)), sink_(sink) {}

  TreeEntry Root() override {
    TreeEntry root;
    root.folder = true;
    root.path = root_.string();
    return root;
  }

  std::vector<TreeEntry> List(const TreeEntry& folder) override {
    const auto* parent = static_cast<const OpenFolder*>(folder.parent.get());
    const int fd = parent ? ::openat(parent->fd, folder.name.c_str(),
                                     O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                          : ::open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      // Gone, or swapped for a file or a link, since its folder was listed.
      if (parent && (errno == ENOENT || errno == ENOTDIR || errno == ELOOP)) {
        sink_.Warning(ShownPath(folder.path) +
                      (errno == ENOENT ? ": gone" : ": no longer a folder") +
                      " since its folder was listed; passed over");
        return {};
      }
      throw ToolError(ShownPath(folder.path) + ": cannot read the folder: " + SystemReason());
    }
    const auto open = std::make_shared<const OpenFolder>(fd);
    const int listed = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    DIR* dir = listed < 0 ? nullptr : ::fdopendir(listed);
    if (dir == nullptr) {
      if (listed >= 0) ::close(listed);
      throw ToolError(ShownPath(folder.path) + ": cannot read the folder: " + SystemReason());
    }
    const std::unique_ptr<DIR, int (*)(DIR*)> closer(dir, ::closedir);
    std::vector<TreeEntry> entries;
    // The folder's path and a slash, as fs::path's / would join them ("dir/" keeps its one).
    std::string prefix = folder.path;
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    for (;;) {
      errno = 0;
      const dirent* found = ::readdir(dir);
      if (found == nullptr) break;
      const std::string_view listed_name = found->d_name;
      if (listed_name == "." || listed_name == "..") continue;
      TreeEntry entry;
      entry.name = listed_name;
      const std::string& name = entry.name;
      entry.path.reserve(prefix.size() + name.size());
      entry.path.append(prefix).append(name);
      entry.parent = open;
      struct stat st {};
      if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) throw ToolError(ShownPath(entry.path) + ": " + SystemReason());
        sink_.Warning(ShownPath(entry.path) + ": gone since its folder was listed; passed over");
        continue;
      }
      if (S_ISLNK(st.st_mode)) {
        // A link to a file is followed; one to a folder is not (no folder is walked twice),
        // and one that leads nowhere is no file.
        if (::fstatat(fd, name.c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
      }
      if (S_ISDIR(st.st_mode)) {
        entry.folder = true;
      } else if (S_ISREG(st.st_mode)) {
        entry.size = static_cast<std::uint64_t>(st.st_size);
      } else {
        continue;  // a FIFO, a socket, a device
      }
      entries.push_back(std::move(entry));
    }
    if (errno != 0) {
      throw ToolError(ShownPath(folder.path) + ": cannot read the folder: " + SystemReason());
    }
    return entries;
  }

  // A file that cannot be opened (its mode, a link gone since the listing) is still a file of
  // the disk: it only has no description. Only a regular file is read: one swapped for a FIFO
  // or a device since the listing is opened without waiting and let go.
  std::unique_ptr<ByteReader> Open(const TreeEntry& file) override {
    const auto* parent = static_cast<const OpenFolder*>(file.parent.get());
    if (parent == nullptr) return nullptr;
    struct stat st {};
    if (::fstatat(parent->fd, file.name.c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode)) {
      return nullptr;
    }
    const int fd =
        ::openat(parent->fd, file.name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return nullptr;
    }
    return std::make_unique<HostFile>(fd, ShownPath(file.path));
  }

  std::string Where(const TreeEntry& entry) const override { return ShownPath(entry.path); }

  // A host file costs an open and a close before its first byte: only a name an archive
  // goes by is looked into.
  bool MayBeArchive(const TreeEntry& file) const override { return NameMayBeArchive(file.name); }

 private:
  fs::path root_;
  RecordSink& sink_;
};

class FolderSource : public RecordSource {
 public:
  FolderSource(fs::path dir, const SourceOptions& options)
      : dir_(std::move(dir)), options_(options) {}

  void Read(RecordSink& sink) override {
    sink.Disk(NameToCp437(FolderName(dir_)), dir_.string());
    HostTree tree(dir_, sink);
    WalkDisk(tree, options_, sink);
  }

 private:
  fs::path dir_;
  SourceOptions options_;
};

}  // namespace

std::unique_ptr<RecordSource> OpenFolderSource(const fs::path& path, const SourceOptions& options) {
  std::error_code ec;
  if (!fs::is_directory(fs::status(path, ec))) return nullptr;
  return std::make_unique<FolderSource>(path, options);
}

}  // namespace tp::catalogue_tool
