// SPDX-License-Identifier: MIT
// A folder of the host as one disk, named after the folder: every file under it, links to files
// followed, links to folders not (so no folder is walked twice).
#include <fcntl.h>

#include <filesystem>
#include <system_error>

#include "catalogue_tool/ToolError.h"
#include "catalogue_tool/files/HostFile.h"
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

class HostTree : public DiskTree {
 public:
  explicit HostTree(fs::path root) : root_(std::move(root)) {}

  TreeEntry Root() override {
    TreeEntry root;
    root.folder = true;
    root.path = root_.string();
    return root;
  }

  std::vector<TreeEntry> List(const TreeEntry& folder) override {
    std::vector<TreeEntry> entries;
    std::error_code ec;
    fs::directory_iterator it(folder.path, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      TreeEntry entry;
      entry.name = it->path().filename().string();
      entry.path = it->path().string();
      if (it->is_directory(ec) && !it->is_symlink(ec)) {
        entry.folder = true;
      } else if (it->is_regular_file(ec)) {  // follows a link to a file
        entry.size = it->file_size(ec);
        if (ec) throw ToolError(entry.path + ": " + ec.message());
      } else {
        ec.clear();
        continue;
      }
      entries.push_back(std::move(entry));
    }
    if (ec) throw ToolError(folder.path + ": " + ec.message());
    return entries;
  }

  // A file that cannot be opened (its mode, a link gone since the listing) is still a file of
  // the disk: it only has no description.
  std::unique_ptr<ByteReader> Open(const TreeEntry& file) override {
    const int fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_unique<HostFile>(fd, file.path);
  }

  std::string Where(const TreeEntry& entry) const override { return entry.path; }

 private:
  fs::path root_;
};

class FolderSource : public RecordSource {
 public:
  FolderSource(fs::path dir, const SourceOptions& options)
      : dir_(std::move(dir)), options_(options) {}

  void Read(RecordSink& sink) override {
    sink.Disk(Utf8ToCp437(FolderName(dir_)), dir_.string());
    HostTree tree(dir_);
    WalkDisk(tree, options_.descriptions, sink, options_.sums);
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
