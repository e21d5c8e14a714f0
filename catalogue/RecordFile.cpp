// SPDX-License-Identifier: MIT
#include "catalogue/RecordFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <utility>

#include "run/Failures.h"

namespace tp::catalogue {
namespace {

// The window's address and file offsets are multiples of this: the kernel copies a page-aligned
// run of the page cache into a page-aligned buffer several times faster than at other offsets.
constexpr std::size_t kPageBytes = 4096;
// At most this many bytes are read ahead: a few thousand records, bounded whatever the file.
constexpr std::size_t kWindowBytes = 256 * 1024;

// A record number that no read of the file at path can reach, as a failure that names it.
FileFailure Unreachable(const std::filesystem::path& path, const std::string& reason) {
  FileFailure failure(reason);
  failure.detail.subject = path.string();
  return failure;
}

}  // namespace

RecordFile::RecordFile(int fd, std::size_t record_length, std::filesystem::path path)
    : fd_(fd),
      record_length_(record_length),
      path_(std::move(path)),
      record_(record_length),
      record_data_(record_.data()),
      // The byte offset must fit in 32 bits: tested against this before multiplying, so
      // nothing can wrap.
      max_record_index_(std::numeric_limits<std::uint32_t>::max() / record_length_) {
  window_.reset(static_cast<std::uint8_t*>(std::aligned_alloc(kPageBytes, kWindowBytes)));
  if (window_ == nullptr) throw std::bad_alloc();
}

void RecordFile::FreeBytes::operator()(std::uint8_t* p) const {
  std::free(p);
}

RecordFile::RecordFile(RecordFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      record_length_(other.record_length_),
      path_(std::move(other.path_)),
      record_(std::move(other.record_)),
      record_data_(std::exchange(other.record_data_, nullptr)),
      max_record_index_(other.max_record_index_),
      at_end_(other.at_end_),
      current_(other.current_),
      held_length_(other.held_length_),
      during_(other.during_),
      window_(std::move(other.window_)),
      window_offset_(other.window_offset_),
      window_size_(other.window_size_),
      window_valid_(other.window_valid_),
      window_eof_(other.window_eof_),
      window_first_(other.window_first_),
      window_records_(std::exchange(other.window_records_, 0)),
      window_first_data_(other.window_first_data_) {}

RecordFile& RecordFile::operator=(RecordFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    record_length_ = other.record_length_;
    path_ = std::move(other.path_);
    record_ = std::move(other.record_);
    record_data_ = std::exchange(other.record_data_, nullptr);
    max_record_index_ = other.max_record_index_;
    at_end_ = other.at_end_;
    current_ = other.current_;
    held_length_ = other.held_length_;
    during_ = other.during_;
    window_ = std::move(other.window_);
    window_offset_ = other.window_offset_;
    window_size_ = other.window_size_;
    window_valid_ = other.window_valid_;
    window_eof_ = other.window_eof_;
    window_first_ = other.window_first_;
    window_records_ = std::exchange(other.window_records_, 0);
    window_first_data_ = other.window_first_data_;
  }
  return *this;
}

RecordFile::~RecordFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::int64_t RecordFile::RoundRecordNumber(double n) {
  // nearbyint rounds in the current mode, which is to nearest with ties to even.
  const double r = std::nearbyint(n);
  if (!(r >= 1.0)) throw FileFailure("bad record number " + std::to_string(n));
  if (r > 9.0e15) throw FileFailure("bad record number " + std::to_string(n));
  return static_cast<std::int64_t>(r);
}

void RecordFile::FillWindow(std::uint64_t offset) {
  // From the page that holds the record's first byte. A record that runs past the end of a
  // full window (a forward walk) finds that page in the window already: it is moved to the
  // front, and the file is read on from where the window ended.
  const std::uint64_t start = offset / kPageBytes * kPageBytes;
  const std::uint64_t window_end = window_offset_ + window_size_;
  std::size_t got = 0;
  if (window_valid_ && !window_eof_ && start >= window_offset_ && start < window_end) {
    got = static_cast<std::size_t>(window_end - start);
    std::memmove(window_.get(), window_.get() + (start - window_offset_), got);
  }
  window_valid_ = false;
  window_records_ = 0;
  while (got < kWindowBytes) {
    const ssize_t n =
        ::pread(fd_, window_.get() + got, kWindowBytes - got, static_cast<off_t>(start + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      FileFailure failure = SystemFileFailure("cannot read", path_.string());
      failure.record = static_cast<std::int64_t>(offset / record_length_) + 1;  // the one asked
      throw failure;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (during_ != nullptr) {
    // A held length says what this read must give: the window full, or the file's rest.
    const std::uint64_t rest = held_length_ > start ? held_length_ - start : 0;
    if (got != std::min<std::uint64_t>(rest, kWindowBytes)) Changed(Length());
  }
  window_offset_ = start;
  window_size_ = got;
  window_eof_ = got < kWindowBytes;
  window_valid_ = true;
  SetWholeRecords();
}

void RecordFile::SetWholeRecords() {
  const std::uint64_t first_index = (window_offset_ + record_length_ - 1) / record_length_;
  const std::uint64_t end_index =
      std::min((window_offset_ + window_size_) / record_length_, max_record_index_ + 1);
  window_first_ = static_cast<std::int64_t>(first_index) + 1;
  window_records_ = end_index > first_index ? end_index - first_index : 0;
  window_first_data_ = window_.get() + (first_index * record_length_ - window_offset_);
}

void RecordFile::ReadOutsideWindow(std::int64_t record_number) {
  if (record_number < 1) {
    throw Unreachable(path_, "bad record number " + std::to_string(record_number));
  }
  if (static_cast<std::uint64_t>(record_number - 1) > max_record_index_) {
    throw Unreachable(path_,
                      "record number " + std::to_string(record_number) + " lies beyond 32 bits");
  }
  const auto offset = static_cast<std::uint64_t>(record_number - 1) * record_length_;
  const bool inside = window_valid_ && offset >= window_offset_ &&
                      (offset + record_length_ <= window_offset_ + window_size_ ||
                       (window_eof_ && offset < window_offset_ + kWindowBytes));
  if (!inside) FillWindow(offset);
  const std::uint64_t start = offset - window_offset_;
  const std::size_t available =
      start >= window_size_
          ? 0
          : std::min(record_length_, window_size_ - static_cast<std::size_t>(start));
  if (available == record_length_) {
    record_data_ = window_.get() + start;  // a whole record: read in place, nothing copied
  } else {
    if (available > 0) std::memcpy(record_.data(), window_.get() + start, available);
    std::memset(record_.data() + available, 0, record_length_ - available);
    record_data_ = record_.data();
  }
  at_end_ = available < record_length_;
  current_ = record_number;
}

void RecordFile::DropReadAhead() {
  window_valid_ = false;
  window_records_ = 0;
}

std::uint64_t RecordFile::Length() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) throw SystemFileFailure("cannot measure", path_.string());
  return static_cast<std::uint64_t>(st.st_size);
}

void RecordFile::HoldLength(std::uint64_t length, const char* during) {
  held_length_ = length;
  during_ = during;
  CheckLength();
}

void RecordFile::CheckLength() const {
  if (during_ == nullptr) return;
  const std::uint64_t now = Length();
  if (now != held_length_) Changed(now);
}

void RecordFile::Changed(std::uint64_t now) const {
  throw FileFailure("cannot read", path_.string(),
                    std::string("it changed during ") + during_ + " (" +
                        std::to_string(held_length_) + " bytes at its start, now " +
                        std::to_string(now) + ")");
}

double RecordFile::RecordCount() const {
  return static_cast<double>(Length()) / static_cast<double>(record_length_);
}

std::int64_t RecordFile::RowCount() const {
  const std::uint64_t length = Length();
  return static_cast<std::int64_t>((length + record_length_ - 1) / record_length_);
}

void RecordFile::Close() {
  const int fd = std::exchange(fd_, -1);
  if (fd >= 0 && ::close(fd) != 0) throw SystemFileFailure("cannot close", path_.string());
}

}  // namespace tp::catalogue
