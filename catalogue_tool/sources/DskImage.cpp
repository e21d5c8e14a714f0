// SPDX-License-Identifier: MIT
// An ImageDisk (.IMD) or Teledisk (.TD0) floppy, told by its signature: libdsk (loaded when the
// first one is read, like The Sleuth Kit) gives its sectors in the order of a raw image, into
// a temporary file (already unlinked) that is then read as the image source reads one. A
// sector the image lacks reads as zeros, as it would from a raw image of the same floppy.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
// libdsk's header takes size_t from the C library's headers.
#include <libdsk.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <vector>

#include "catalogue_tool/Messages.h"
#include "catalogue_tool/ToolError.h"
#include "catalogue_tool/files/InputFile.h"
#include "catalogue_tool/files/TempFiles.h"
#include "catalogue_tool/sources/ArchiveSignature.h"
#include "catalogue_tool/sources/DiskImage.h"
#include "catalogue_tool/sources/SharedLibrary.h"

// clang-format off
#define TRADEPAL_LIBDSK_FUNCTIONS(F) \
  F(dsk_open) \
  F(dsk_close) \
  F(dsk_getgeom) \
  F(dsk_lread) \
  F(dsk_strerror) \
  F(dsk_reportfunc_set)
// clang-format on

namespace tp::catalogue_tool {
namespace {

namespace fs = std::filesystem;

struct DskFunctions {
  TRADEPAL_LIBDSK_FUNCTIONS(TRADEPAL_FUNCTION_POINTER)
};

TRADEPAL_LIBRARY_ACCESSOR(DskFunctions, LibDsk, TRADEPAL_LIBDSK_FUNCTIONS, TRADEPAL_LIBDSK_SONAME,
                          "cannot read IMD and TD0 floppy images")

// A floppy is a few megabytes; a geometry beyond this comes from a damaged image.
constexpr std::uint64_t kMostBytes = 64ull << 20;
constexpr std::size_t kMostSectorBytes = 8192;

// libdsk's messages of work in progress ("Checking compression...") are no concern of a user.
void Quiet(const char*) {}
void QuietEnd() {}

struct DriveCloser {
  void operator()(DSK_PDRIVER drive) const { LibDsk().dsk_close(&drive); }
};

void WriteAll(int fd, const char* bytes, std::size_t size, std::uint64_t offset,
              const std::string& where) {
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::pwrite(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw ToolError(where + ": cannot unpack into a temporary file: " + SystemReason());
    done += static_cast<std::size_t>(n);
  }
}

// The floppy's sectors, in the order of a raw image, in a temporary file.
std::unique_ptr<HostFile> RawSectors(const HostFile& file, const char* type,
                                     const std::string& what) {
  const DskFunctions& dsk = LibDsk();
  dsk.dsk_reportfunc_set(Quiet, QuietEnd);
  // By its descriptor, so that the file read is the one whose signature was.
  const std::string name = "/proc/self/fd/" + std::to_string(file.Descriptor());
  DSK_PDRIVER opened = nullptr;
  const dsk_err_t open_error = dsk.dsk_open(&opened, name.c_str(), type, nullptr);
  if (open_error != DSK_ERR_OK) {
    throw ToolError(file.Name() + ": damaged " + what + ": " + dsk.dsk_strerror(open_error));
  }
  const std::unique_ptr<dsk_driver, DriveCloser> drive(opened);
  DSK_GEOMETRY geometry{};
  if (const dsk_err_t e = dsk.dsk_getgeom(drive.get(), &geometry); e != DSK_ERR_OK) {
    throw ToolError(file.Name() + ": " + what + " of no DOS floppy: " + dsk.dsk_strerror(e));
  }
  const std::uint64_t sectors =
      std::uint64_t{geometry.dg_cylinders} * geometry.dg_heads * geometry.dg_sectors;
  const std::size_t sector_bytes = geometry.dg_secsize;
  if (sectors == 0 || sector_bytes == 0 || sector_bytes > kMostSectorBytes ||
      sectors * sector_bytes > kMostBytes) {
    throw ToolError(file.Name() + ": damaged " + what + ": a geometry of " +
                    std::to_string(sectors) + " sectors of " + std::to_string(sector_bytes) +
                    " bytes");
  }
  const int fd = AnonymousFile(TemporaryParent(""));
  try {
    std::vector<char> sector(sector_bytes);
    for (std::uint64_t i = 0; i < sectors; ++i) {
      if (dsk.dsk_lread(drive.get(), &geometry, sector.data(), static_cast<dsk_lsect_t>(i)) !=
          DSK_ERR_OK) {
        std::fill(sector.begin(), sector.end(), '\0');
      }
      WriteAll(fd, sector.data(), sector.size(), i * sector_bytes, file.Name());
    }
  } catch (...) {
    ::close(fd);
    throw;
  }
  return std::make_unique<HostFile>(fd, file.Name());  // its size, now that it is written
}

}  // namespace

std::unique_ptr<RecordSource> OpenDskImageSource(const fs::path& path,
                                                 const SourceOptions& options) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  const std::unique_ptr<HostFile> file = HostFile::Open(path);
  std::array<char, kSignatureBytes> start{};
  const std::size_t got = file->ReadAt(0, start);
  const FileKind kind = KindOfStart(std::span<const char>(start.data(), got));
  if (kind != FileKind::kImageDisk && kind != FileKind::kTeledisk) return nullptr;
  const char* what = kind == FileKind::kImageDisk ? "ImageDisk image" : "Teledisk image";
  RequireLibrary(LibDsk, path.string());
  std::unique_ptr<HostFile> raw =
      RawSectors(*file, kind == FileKind::kImageDisk ? "imd" : "tele", what);
  auto source = OpenDiskImage(std::move(raw), path.string(), path.filename().string(), options);
  if (!source) throw ToolError(path.string() + ": " + what + " of no FAT file system");
  return source;
}

}  // namespace tp::catalogue_tool
