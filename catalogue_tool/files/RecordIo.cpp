// SPDX-License-Identifier: MIT
#include "catalogue_tool/files/RecordIo.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "catalogue_tool/ToolError.h"
#include "catalogue_tool/files/InputFile.h"

namespace tp::catalogue_tool {
namespace {

// Moves bytes between a descriptor and a buffer, carrying on after interrupted and short system
// calls. The reader refills when less than a record is left and hands out pointers into its
// buffer; after WatchInput each read is also checked against the file's length or the stream's
// limit. The writer gathers bytes until they no longer fit or Flush is called.
ToolError SystemError(const std::string& what, const std::string& name) {
  return ToolError(what + " " + name + ": " + std::strerror(errno));
}

}  // namespace

// The buffer holds whole records, at least one: 100 bytes asked for with 32-byte records give 96,
// and 10 give 32. record_length must not be 0.
RecordReader::RecordReader(int fd, std::string name, std::size_t record_length,
                           std::size_t buffer_bytes)
    : fd_(fd),
      name_(std::move(name)),
      record_length_(record_length),
      buffer_(std::max(buffer_bytes / record_length, std::size_t{1}) * record_length) {}

// The pointer returned is good only until the next call, which may refill the buffer.
const std::uint8_t* RecordReader::Next() {
  if (end_ - begin_ < record_length_ && !eof_) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
    while (end_ < buffer_.size()) {
      const ssize_t n = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
      if (n < 0) {
        if (errno == EINTR) continue;
        throw SystemError("cannot read", name_);
      }
      if (n == 0) {
        eof_ = true;
        CheckLength(/*at_end=*/true);
        break;
      }
      end_ += static_cast<std::size_t>(n);
      read_ += static_cast<std::uint64_t>(n);
      if (read_ > max_stream_) throw StreamTooLongError(max_stream_);
      CheckLength(/*at_end=*/false);
    }
  }
  if (end_ - begin_ >= record_length_) {
    const std::uint8_t* record = buffer_.data() + begin_;
    begin_ += record_length_;
    return record;
  }
  // Whole records come out first: 70 bytes in 32-byte records give two, then this error with 6.
  if (end_ != begin_) throw PartialRecordError(name_, end_ - begin_, record_length_);
  return nullptr;
}

// To be called before the first Next: bytes already buffered would count in read_ but not in
// left_.
void RecordReader::WatchInput(std::uint64_t max_stream_bytes) {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) throw SystemError("cannot read", name_);
  if (!S_ISREG(st.st_mode)) {
    max_stream_ = max_stream_bytes;
    return;
  }
  const off_t at = ::lseek(fd_, 0, SEEK_CUR);
  if (at < 0) throw SystemError("cannot read", name_);
  length_ = static_cast<std::uint64_t>(st.st_size);
  // An offset past the end leaves 0 instead of wrapping round.
  left_ = *length_ - std::min(*length_, static_cast<std::uint64_t>(at));
}

void RecordReader::CheckLength(bool at_end) {
  if (!length_) return;
  std::uint64_t now = *length_;
  if (at_end) {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw SystemError("cannot read", name_);
    now = static_cast<std::uint64_t>(st.st_size);
  }
  // Before the end only an excess shows: with 800 bytes left, a file that grew fails once read_
  // passes 800, one cut short when the reads end.
  if (now == *length_ && (at_end ? read_ == *left_ : read_ <= *left_)) return;
  throw ToolError(
      name_ + ": changed while it was read (" + std::to_string(*length_) + " bytes at the start, " +
      (now != *length_ ? std::to_string(now) + " bytes now)"
                       : std::to_string(read_) + " bytes read of " + std::to_string(*left_) + ")"));
}

RecordWriter::RecordWriter(int fd, std::string name, std::size_t buffer_bytes)
    : fd_(fd), name_(std::move(name)), buffer_(buffer_bytes) {}

void RecordWriter::Append(std::span<const std::uint8_t> bytes) {
  // Flushing first leaves used_ at 0, so a buffer resized below has room for all of bytes. What is
  // appended last stays here until the caller flushes.
  if (buffer_.size() - used_ < bytes.size()) Flush();
  if (bytes.size() > buffer_.size()) buffer_.resize(bytes.size());
  std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

void RecordWriter::Flush() {
  const std::uint8_t* data = buffer_.data();
  std::size_t left = used_;
  while (left > 0) {
    const ssize_t n = ::write(fd_, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw SystemError("cannot write", name_);
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  used_ = 0;
}

}  // namespace tp::catalogue_tool
