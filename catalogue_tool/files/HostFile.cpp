// SPDX-License-Identifier: MIT
#include "catalogue_tool/files/HostFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "catalogue_tool/ToolError.h"
#include "catalogue_tool/files/InputFile.h"

namespace tp::catalogue_tool {

// Reads a host file by offset, hiding a layout of fixed sectors where one is given. The
// constructor settles the sizes once: size_ is what callers can read, host_size_ the file's real
// length when there is a layout. ReadAt turns an offset among user bytes into places in the file
// and leaves the reading to ReadWhole, which uses pread, so the descriptor's own position does not
// matter.
HostFile::HostFile(int fd, std::string name, const SectorLayout& layout)
    : fd_(fd), name_(std::move(name)), layout_(layout) {
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
    size_ = static_cast<std::uint64_t>(st.st_size);
    modified_ = static_cast<std::int64_t>(st.st_mtime);
  } else if (const off_t end = ::lseek(fd_, 0, SEEK_END); end > 0) {
    size_ = static_cast<std::uint64_t>(end);
  }
  if (layout_.sector_bytes > 0) {
    const std::uint64_t first = layout_.start * layout_.sector_bytes;
    // With sectors of 2352 bytes holding 2048, a start of 0 and a file of 23,620 bytes, there are
    // 10 whole sectors, thus up to 20,480 bytes; the 100 left over are not counted.
    const std::uint64_t sectors = size_ > first ? (size_ - first) / layout_.sector_bytes : 0;
    host_size_ = size_;
    size_ = std::min(sectors, layout_.sectors) * layout_.user_bytes;
  }
}

HostFile::~HostFile() {
  ::close(fd_);
}

std::unique_ptr<HostFile> HostFile::Open(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw ToolError(path.string() + ": cannot open: " + SystemReason());
  return std::make_unique<HostFile>(fd, path.string());
}

std::size_t HostFile::ReadAt(std::uint64_t offset, std::span<char> buffer) {
  if (layout_.sector_bytes == 0) return ReadWhole(offset, buffer, size_);
  std::size_t got = 0;
  while (got < buffer.size() && offset + got < size_) {
    const std::uint64_t at = offset + got;
    // With user bytes 2048 of 2352 from 16 on and a start of 0, offset 5000 is in sector 2 at 904,
    // so the read goes to 2 * 2352 + 16 + 904 = 5624 for at most 1144 bytes.
    const std::uint64_t sector = layout_.start + at / layout_.user_bytes;
    const std::size_t within = at % layout_.user_bytes;
    const std::size_t wanted = std::min(layout_.user_bytes - within, buffer.size() - got);
    const std::size_t read = ReadWhole(sector * layout_.sector_bytes + layout_.user_at + within,
                                       buffer.subspan(got, wanted), host_size_);
    got += read;
    if (read < wanted) break;
  }
  return got;
}

std::size_t HostFile::ReadWhole(std::uint64_t offset, std::span<char> buffer, std::uint64_t end) {
  std::size_t got = 0;
  while (got < buffer.size() && offset + got < end) {
    const ssize_t n =
        ::pread(fd_, buffer.data() + got, buffer.size() - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw ToolError(name_ + ": cannot read: " + SystemReason());
    // A read of 0 means the file ends sooner than its size said; without this stop the loop would
    // never finish.
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

}  // namespace tp::catalogue_tool
