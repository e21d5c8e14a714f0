// SPDX-License-Identifier: MIT
#include "catalogue_tool/sources/FolderOfImages.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <system_error>

#include "catalogue_tool/ToolError.h"
#include "catalogue_tool/files/HostFile.h"
#include "catalogue_tool/files/HostText.h"
#include "catalogue_tool/sources/ArchiveSignature.h"

namespace tp::catalogue_tool {
namespace {

namespace fs = std::filesystem;

// A ZIP's end of central directory: its signature, and the count of its entries 10 bytes on;
// it stands in the last 22 bytes, or before a comment of up to 65,535.
constexpr std::size_t kZipEndBytes = 22, kZipMostComment = 65535, kZipEntriesAt = 10;

// True when the ZIP's directory lists one entry: read from its end, not unpacked.
bool ZipOfOneEntry(ByteReader& zip) {
  const std::uint64_t tail = std::min<std::uint64_t>(zip.Size(), kZipEndBytes + kZipMostComment);
  std::vector<char> bytes(tail);
  bytes.resize(zip.ReadAt(zip.Size() - tail, bytes));
  if (bytes.size() < kZipEndBytes) return false;
  for (std::size_t at = bytes.size() - kZipEndBytes + 1; at-- > 0;) {
    if (std::memcmp(bytes.data() + at, "PK\x05\x06", 4) != 0) continue;
    const auto low = static_cast<unsigned char>(bytes[at + kZipEntriesAt]);
    const auto high = static_cast<unsigned char>(bytes[at + kZipEntriesAt + 1]);
    return (low | high << 8) == 1;
  }
  return false;
}

bool IsCueName(const fs::path& path) {
  return AsciiUpper(path.extension().string()) == ".CUE";
}

}  // namespace

FilesUnderFolder::FilesUnderFolder(fs::path root) {
  folders_.push_back(std::move(root));
}

std::optional<fs::path> FilesUnderFolder::Next() {
  while (files_.empty()) {
    if (folders_.empty()) return std::nullopt;
    const fs::path folder = std::move(folders_.back());
    folders_.pop_back();
    std::vector<fs::path> folders;
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      if (it->is_directory(ec) && !it->is_symlink(ec)) {
        folders.push_back(it->path());
      } else if (it->is_regular_file(ec)) {
        files_.push_back(it->path());
      }
      ec.clear();
    }
    if (ec) {
      files_.clear();  // none of a folder that could not be listed whole
      throw ToolError(folder.string() + ": " + ec.message());
    }
    // Taken from the back: in reverse name order, so that the first name comes first.
    std::sort(files_.rbegin(), files_.rend());
    std::sort(folders.rbegin(), folders.rend());
    folders_.insert(folders_.end(), folders.begin(), folders.end());
  }
  fs::path next = std::move(files_.back());
  files_.pop_back();
  return next;
}

std::unique_ptr<RecordSource> OpenImageFile(const fs::path& path, const SourceOptions& options,
                                            std::string& why) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  if (IsCueName(path)) return OpenCueSource(path, options);
  FileKind kind = FileKind::kOther;
  {
    const std::unique_ptr<HostFile> file = HostFile::Open(path);
    kind = KindOfFile(*file);
    if (kind == FileKind::kZip && !ZipOfOneEntry(*file)) return nullptr;
  }
  switch (kind) {
    case FileKind::kImageDisk:
    case FileKind::kTeledisk:
      return OpenDskImageSource(path, options);
    case FileKind::kFatBootSector:
    case FileKind::kPartitionTable:
    case FileKind::kIso9660:
      return OpenImageSource(path, options);
    case FileKind::kZip:
      // A ZIP of one file that is no disk image (a program zipped alone) is passed over.
      try {
        return OpenZipImageSource(path, options);
      } catch (const ToolError& error) {
        why = error.what();
        return nullptr;
      }
    default:
      return nullptr;
  }
}

void DiskImageCounter::File(const FoundFile& file) {
  sink_.File(file);
  const std::string_view where = file.where;
  const std::size_t slash = where.rfind('/');
  if (!NameMayBeDiskImage(where.substr(slash == where.npos ? 0 : slash + 1), file.size)) return;
  const fs::path path = file.where;
  if (IsCueName(path)) {
    ++count_;
    return;
  }
  try {
    const std::unique_ptr<HostFile> bytes = HostFile::Open(path);
    if (IsDiskImage(KindOfFile(*bytes))) ++count_;
  } catch (const ToolError&) {
    // A file that cannot be read is no image the note could point to.
  }
}

}  // namespace tp::catalogue_tool
