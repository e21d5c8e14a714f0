// SPDX-License-Identifier: MIT
// A ZIP given to build that holds one file, a disk image, as preserved collections keep them:
// the image is unpacked into a temporary file (already unlinked: it goes whatever happens)
// and read as the image source reads one, never larger than --max-unpacked. A file is such a
// ZIP only when it starts with a ZIP's local header. A ZIP found on a disk is a file like any
// other.
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <vector>

#include "catalogue_tool/Figures.h"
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
  std::string reason = text ? text : "the library gives no reason";
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
  return reason;
}

// Said of an image larger than --max-unpacked allows, before it is unpacked or as it is.
// size is the size the ZIP states, empty when it is found as the image unpacks.
ToolError TooLarge(const std::string& where, const std::string& size, std::uint64_t max_bytes) {
  return ToolError(where + ": unpacks to " + (size.empty() ? "" : size + ", ") +
                   "more than --max-unpacked allows (" + ByteCount(max_bytes) + "); not unpacked");
}

// Why the entry's data could not be unpacked, in the user's terms: a ZIP whose packed data is
// damaged (the library's own words after it), or the system's reason for a failed read.
ToolError UnpackError(struct archive* archive, const std::string& where) {
  // libarchive's own numbers for a damaged format (its private ARCHIVE_ERRNO_MISC and
  // ARCHIVE_ERRNO_FILE_FORMAT); any other is the system's, from a read.
  const int error = LibArchive().archive_errno(archive);
  if (error == -1 || error == EILSEQ) {
    return ToolError(where + ": damaged ZIP: the image's packed data does not unpack (" +
                     ArchiveReason(archive) + ")");
  }
  return ToolError(where + ": cannot unpack: " + ArchiveReason(archive));
}

void CopyEntry(struct archive* archive, int fd, const std::string& where,
               const std::filesystem::path& folder, std::uint64_t max_bytes) {
  std::vector<char> block(kBlockBytes);
  std::uint64_t unpacked = 0;
  for (;;) {
    const la_ssize_t got = LibArchive().archive_read_data(archive, block.data(), block.size());
    if (got < 0) throw UnpackError(archive, where);
    if (got == 0) return;
    unpacked += static_cast<std::uint64_t>(got);
    if (unpacked > max_bytes) throw TooLarge(where, "", max_bytes);
    for (la_ssize_t done = 0; done < got;) {
      const ssize_t n = ::write(fd, block.data() + done, static_cast<std::size_t>(got - done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        throw ToolError(where + ": cannot unpack into a temporary file in " + folder.string() +
                        ": " + SystemReason());
      }
      done += n;
    }
  }
}

// The current entry's bytes in a temporary file, refused past max_bytes: by the size the ZIP
// states before anything is written, and by the bytes unpacked (a stated size may lie).
std::unique_ptr<HostFile> Unpack(struct archive* archive, struct archive_entry* entry,
                                 const std::string& where, std::uint64_t max_bytes) {
  const ArchiveFunctions& la = LibArchive();
  if (la.archive_entry_size_is_set(entry) && la.archive_entry_size(entry) > 0 &&
      static_cast<std::uint64_t>(la.archive_entry_size(entry)) > max_bytes) {
    throw TooLarge(where, ByteCount(static_cast<std::uint64_t>(la.archive_entry_size(entry))),
                   max_bytes);
  }
  const std::filesystem::path folder = TemporaryParent("");
  const int fd = AnonymousFile(folder);
  try {
    CopyEntry(archive, fd, where, folder, max_bytes);
  } catch (...) {
    ::close(fd);
    throw;
  }
  return std::make_unique<HostFile>(fd, where);  // its size, now that it is written
}

// Whether the file starts as a ZIP does, with a local file header: a ZIP's central directory
// alone can stand near the end of any image that holds one.
bool StartsAsZip(HostFile& file) {
  char start[4] = {};
  return file.ReadAt(0, start) == sizeof start && std::string_view(start, 4) == "PK\x03\x04";
}

// While it stands, libarchive gives member names as UTF-8, as a ZIP that says so stores them:
// in the tool's C locale it gives none for a name beyond ASCII. Of this thread only, and of
// the character set only; a name without the ZIP's UTF-8 flag comes as its bytes.
class Utf8Names {
 public:
  Utf8Names() : utf8_(::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{})) {
    if (utf8_ != locale_t{}) old_ = ::uselocale(utf8_);
  }
  ~Utf8Names() {
    if (utf8_ == locale_t{}) return;
    ::uselocale(old_);
    ::freelocale(utf8_);
  }
  Utf8Names(const Utf8Names&) = delete;
  Utf8Names& operator=(const Utf8Names&) = delete;

 private:
  locale_t utf8_;
  locale_t old_{};
};

// The member's name as stored (UTF-8 where the ZIP says so), for messages.
std::string MemberName(struct archive_entry* entry) {
  const ArchiveFunctions& la = LibArchive();
  if (const char* utf8 = la.archive_entry_pathname_utf8(entry)) return utf8;
  if (const char* name = la.archive_entry_pathname(entry)) return name;
  return "?";
}

}  // namespace

std::unique_ptr<RecordSource> OpenZipImageSource(const fs::path& path,
                                                 const SourceOptions& options) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  const std::unique_ptr<HostFile> zip = HostFile::Open(path);
  if (!StartsAsZip(*zip)) return nullptr;
  RequireLibrary(LibArchive, path.string());
  const Utf8Names utf8_names;
  const ArchiveFunctions& la = LibArchive();
  const std::unique_ptr<struct archive, ArchiveCloser> archive(la.archive_read_new());
  if (!archive) throw ToolError(path.string() + ": out of memory");
  la.archive_read_support_format_zip(archive.get());
  if (la.archive_read_open_fd(archive.get(), zip->Descriptor(), kBlockBytes) != ARCHIVE_OK) {
    // It starts as a ZIP: one the library cannot open is damaged.
    throw ToolError(path.string() + ": damaged ZIP: " + ArchiveReason(archive.get()));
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
    inner = MemberName(entry);
    image = Unpack(archive.get(), entry, path.string() + ":" + inner, options.max_unpacked);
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
