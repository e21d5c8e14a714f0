// SPDX-License-Identifier: MIT
// A ZIP given to build that holds one file, a disk image, as preserved collections keep them:
// the image is unpacked into a temporary file (already unlinked: it goes whatever happens)
// and read as the image source reads one. A ZIP found on a disk is a file like any other.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "catalogue_tool/Messages.h"
#include "catalogue_tool/ToolError.h"
#include "catalogue_tool/files/InputFile.h"
#include "catalogue_tool/files/TempFiles.h"
#include "catalogue_tool/sources/DiskImage.h"
#include "catalogue_tool/sources/LibArchive.h"

namespace tp::catalogue_tool {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBlockBytes = 64 * 1024;

std::string ArchiveReason(struct archive* archive) {
  const char* text = LibArchive().archive_error_string(archive);
  return text ? text : "the library gives no reason";
}

void CopyEntry(struct archive* archive, int fd, const std::string& where) {
  std::vector<char> block(kBlockBytes);
  for (;;) {
    const la_ssize_t got = LibArchive().archive_read_data(archive, block.data(), block.size());
    if (got < 0) throw ToolError(where + ": cannot unpack: " + ArchiveReason(archive));
    if (got == 0) return;
    for (la_ssize_t done = 0; done < got;) {
      const ssize_t n = ::write(fd, block.data() + done, static_cast<std::size_t>(got - done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0)
        throw ToolError(where + ": cannot unpack into a temporary file: " + SystemReason());
      done += n;
    }
  }
}

// The current entry's bytes in a temporary file.
std::unique_ptr<HostFile> Unpack(struct archive* archive, const std::string& where) {
  const int fd = AnonymousFile(TemporaryParent(""));
  try {
    CopyEntry(archive, fd, where);
  } catch (...) {
    ::close(fd);
    throw;
  }
  return std::make_unique<HostFile>(fd, where);  // its size, now that it is written
}

}  // namespace

std::unique_ptr<RecordSource> OpenZipImageSource(const fs::path& path,
                                                 const SourceOptions& options) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  const std::unique_ptr<HostFile> zip = HostFile::Open(path);
  RequireLibrary(LibArchive, path.string());
  const ArchiveFunctions& la = LibArchive();
  const std::unique_ptr<struct archive, ArchiveCloser> archive(la.archive_read_new());
  if (!archive) throw ToolError(path.string() + ": out of memory");
  la.archive_read_support_format_zip(archive.get());
  if (la.archive_read_open_fd(archive.get(), zip->Descriptor(), kBlockBytes) != ARCHIVE_OK) {
    return nullptr;  // not a ZIP
  }
  std::int64_t files = 0;
  std::string inner;
  std::unique_ptr<HostFile> image;
  struct archive_entry* entry = nullptr;
  int status = ARCHIVE_OK;
  while ((status = la.archive_read_next_header(archive.get(), &entry)) == ARCHIVE_OK ||
         status == ARCHIVE_WARN) {
    if (la.archive_entry_filetype(entry) != AE_IFREG) continue;
    if (++files > 1) continue;
    const char* name = la.archive_entry_pathname(entry);
    inner = name ? name : "?";
    image = Unpack(archive.get(), path.string() + ":" + inner);
  }
  if (status != ARCHIVE_EOF) {
    throw ToolError(path.string() + ": damaged ZIP: " + ArchiveReason(archive.get()));
  }
  if (files != 1) {
    throw ToolError(path.string() + ": a ZIP of " + Counted(files, "file", "files") +
                    ", not of one disk image");
  }
  auto source = OpenDiskImage(std::move(image), path.string() + ":" + inner,
                              path.filename().string(), options);
  if (!source) {
    throw ToolError(path.string() + ": holds " + inner +
                    ", which is neither a FAT nor an ISO 9660 disk image");
  }
  return source;
}

}  // namespace tp::catalogue_tool
