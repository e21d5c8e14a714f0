// SPDX-License-Identifier: MIT
#include "swap/SwapListWriter.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "run/Failures.h"

namespace tp::swap {
SwapListWriter::SwapListWriter(platform::FileOps& ops, int fd, std::filesystem::path path)
    : ops_(&ops),
      fd_(fd),
      path_(std::move(path)),
      buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(kBufferBytes)) {}

SwapListWriter::SwapListWriter(SwapListWriter&& other) noexcept
    : ops_(other.ops_),
      fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      buffer_(std::move(other.buffer_)),
      used_(std::exchange(other.used_, 0)),
      written_(std::exchange(other.written_, 0)) {}

SwapListWriter::~SwapListWriter() {
  if (fd_ < 0) return;
  try {
    Flush();
  } catch (const FileFailure&) {
    // The route that follows reports the failure; what could not be written is lost.
  }
  ops_->Close(fd_);
}

void SwapListWriter::Flush() {
  std::size_t done = 0;
  while (done < used_) {
    const ssize_t n = ops_->Write(fd_, buffer_.get() + done, used_ - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      const int error = errno;
      used_ = 0;  // a failed write is not tried again
      // A write that got part way leaves the list cut back to its last whole record.
      if (written_ % kSwapRecordLength != 0) {
        ops_->Ftruncate(fd_, static_cast<off_t>(written_ - written_ % kSwapRecordLength));
      }
      errno = error;
      throw SystemFileFailure("cannot write", path_.string());
    }
    done += static_cast<std::size_t>(n);
    written_ += static_cast<std::uint64_t>(n);
  }
  used_ = 0;
}

void SwapListWriter::Close() {
  Flush();
  const int fd = std::exchange(fd_, -1);
  if (ops_->Close(fd) != 0) throw SystemFileFailure("cannot close", path_.string());
}

void SwapListWriter::Discard() noexcept {
  used_ = 0;
  const int fd = std::exchange(fd_, -1);
  if (fd >= 0) ops_->Close(fd);
}

SwapListWriter OpenSwapListForWriting(run::Context& ctx, std::string_view name) {
  const auto path = ctx.drives.InCurrentDir(name);
  ctx.failures.Naming(name, path.string());
  // Never through a symbolic link (one that could not be deleted), which would empty whatever
  // it points to, and never waiting for a reader of a FIFO left in its place.
  const int fd = ctx.file_ops.Open(
      path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) throw SystemFileFailure("cannot open", path.string());
  return SwapListWriter(ctx.file_ops, fd, path);
}

void AppendSwapRecord(SwapListWriter& list, const SwapRecordBytes& record) {
  list.Append(record);
}
void CloseSwapList(SwapListWriter& list) {
  list.Close();
}

}  // namespace tp::swap
