#include "catalogue_tool/CatalogueWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "catalogue_tool/HostText.h"
#include "catalogue_tool/Messages.h"
#include "catalogue_tool/ToolError.h"

namespace tp::catalogue_tool {
namespace {

namespace fs = std::filesystem;

void Put(CatalogueRecordBytes& record, std::size_t offset, const std::string& text) {
  std::memcpy(record.data() + offset, text.data(), text.size());
}

ToolError WriteError(const fs::path& path) {
  return ToolError("cannot write " + path.string() + ": " + std::strerror(errno));
}

void WriteAll(int fd, const fs::path& path, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw WriteError(path);
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace

CatalogueRecordBytes EncodeRecord(const CatalogueEntry& entry) {
  using namespace catalogue;
  CatalogueRecordBytes record{};
  Put(record, kFileNameOffset, FitField(entry.file_name, kFileNameLength));
  Put(record, kDiskNameOffset, FitField(entry.disk_name, kDiskNameLength));
  for (std::size_t i = 0; i < kFileSizeLength; ++i) {
    record[kFileSizeOffset + i] = static_cast<std::uint8_t>(entry.file_size >> (8 * i));
  }
  const std::string description = entry.description.substr(0, kDescriptionLength);
  record[kDescLengthOffset] = static_cast<std::uint8_t>(description.size());
  Put(record, kDescriptionOffset, description);
  return record;
}

void SortByFileName(std::vector<CatalogueRecordBytes>& records) {
  std::stable_sort(records.begin(), records.end(),
                   [](const CatalogueRecordBytes& a, const CatalogueRecordBytes& b) {
                     return std::memcmp(a.data() + catalogue::kFileNameOffset,
                                        b.data() + catalogue::kFileNameOffset,
                                        catalogue::kFileNameLength) < 0;
                   });
}

void WriteCatalogue(const fs::path& path, const std::vector<CatalogueRecordBytes>& records,
                    bool replace) {
  if (records.empty()) throw ToolError("no files to catalogue; " + path.string() + " not written");
  if (path == "-") {
    for (const auto& record : records) {
      WriteAll(STDOUT_FILENO, "standard output", record.data(), record.size());
    }
    return;
  }
  struct stat old {};
  const bool exists = ::stat(path.c_str(), &old) == 0;
  std::error_code ec;
  if (fs::exists(fs::symlink_status(path, ec)) && !replace) {
    throw ToolError(path.string() + " exists; give --force to replace it");
  }
  // A new catalogue gets the mode a new file gets (0666 less the umask); a replaced one keeps
  // its own.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const mode_t mode = exists ? (old.st_mode & 07777) : (0666 & ~mask);
  std::string temp = path.string() + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) throw WriteError(path);
  bool closed = false;
  try {
    if (::fchmod(fd, mode) != 0) throw WriteError(temp);
    for (const auto& record : records) WriteAll(fd, temp, record.data(), record.size());
    if (::fsync(fd) != 0) throw WriteError(temp);
    closed = true;
    if (::close(fd) != 0) throw WriteError(temp);
  } catch (...) {
    if (!closed) ::close(fd);
    ::unlink(temp.c_str());
    throw;
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    const ToolError error = WriteError(path);
    ::unlink(temp.c_str());
    throw error;
  }
}

void SayWritten(const fs::path& path, const std::string& what, std::ostream& out,
                std::ostream& err) {
  if (path == "-") {
    Note(err, "standard output: " + what);
  } else {
    out << Shown(path.string() + ": " + what) << '\n';
  }
}

}  // namespace tp::catalogue_tool
