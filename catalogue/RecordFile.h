// SPDX-License-Identifier: MIT
// A file of fixed-length records, read by record number. Shared by catalogues (88 bytes) and
// swap lists (57 bytes). Reads go through a bounded read-ahead window, but every result is
// that of one positioned read per record: a record past the end reads as zeros and sets the
// end flag, a complete read clears it. Failures throw FileFailure.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

namespace tp::catalogue {

class RecordFile {
 public:
  // Takes ownership of an open descriptor.
  RecordFile(int fd, std::size_t record_length, std::filesystem::path path);
  RecordFile(RecordFile&& other) noexcept;
  RecordFile& operator=(RecordFile&& other) noexcept;
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  // Closes the file if it is still open, reporting nothing (the way out of an abandoned run).
  ~RecordFile();

  // Reads record r (from 1). r < 1, or a byte offset (r - 1) x length beyond 32 bits, is a
  // failure (a bad record number).
  void ReadAt(std::int64_t record_number) {
    // A whole record inside the read-ahead window is read in place; everything else
    // (refills, partial records, bad numbers) takes the full path. Unsigned, a number before
    // the window's first record is far past its last.
    const std::uint64_t k =
        static_cast<std::uint64_t>(record_number) - static_cast<std::uint64_t>(window_first_);
    if (k < window_records_) {
      record_data_ = window_first_data_ + k * record_length_;
      at_end_ = false;
      current_ = record_number;
      return;
    }
    ReadOutsideWindow(record_number);
  }
  // Reads the record after the current one (record 1 after opening).
  void ReadNext() { ReadAt(current_ + 1); }
  // The current record and the whole records after it that the read-ahead window holds, as
  // one run of bytes; empty when the current record is not whole. Reading any of them with
  // ReadAt would give these bytes. Valid until the next read of this file.
  std::span<const std::uint8_t> RecordsFromCurrent() const {
    if (at_end_) return {};
    const auto k = static_cast<std::uint64_t>(current_ - window_first_);
    return {record_data_, (window_records_ - k) * record_length_};
  }
  // Forgets the bytes read ahead, so that the next read goes to the file again (a browser
  // does this before each drawing, in case the file changed since).
  void DropReadAhead();
  // True when the last read obtained fewer bytes than a whole record; true before any read.
  bool AtEnd() const { return at_end_; }
  // The number of the record read last; 0 after opening.
  std::int64_t CurrentRecord() const { return current_; }
  // The record read last (record length bytes; missing bytes are zeros). Valid until the next
  // read of this file: a whole record is shown where the read-ahead window holds it.
  std::span<const std::uint8_t> Record() const { return {record_data_, record_length_}; }

  // The file's length in bytes, asked afresh.
  std::uint64_t Length() const;
  // From now on the file must keep `length` bytes, the length it had when `during` began ("the
  // comparison"): a read that comes up short of it or goes past it, and CheckLength while it is
  // not the file's length, are a FileFailure that says the file changed during it. Checks the
  // length at once.
  void HoldLength(std::uint64_t length, const char* during);
  // Asks the length afresh (one fstat) and fails as above when it is not the one held; nothing
  // when no length is held.
  void CheckLength() const;
  // Length / record length, not rounded (100 bytes of 88-byte records give 1.1363...).
  double RecordCount() const;
  // Whole records, plus one for a partial last record: the rows a browser can show.
  std::int64_t RowCount() const;

  std::size_t RecordLength() const { return record_length_; }
  const std::filesystem::path& Path() const { return path_; }

  // Closes the file; a failure of the close is a FileFailure.
  void Close();

  // Round half to even of a real record number; below 1 is a failure (a bad record number).
  static std::int64_t RoundRecordNumber(double n);

 private:
  void FillWindow(std::uint64_t offset);
  [[noreturn]] void Changed(std::uint64_t now) const;
  void SetWholeRecords();
  void ReadOutsideWindow(std::int64_t record_number);

  int fd_ = -1;
  std::size_t record_length_;
  std::filesystem::path path_;
  std::vector<std::uint8_t> record_;  // a partial record, padded with zeros
  const std::uint8_t* record_data_;   // the record read last: in record_ or in window_
  std::uint64_t max_record_index_;    // the last record number - 1 whose offset fits 32 bits
  bool at_end_ = true;
  std::int64_t current_ = 0;
  // The length the file must keep (HoldLength), and what for; none while during_ is null.
  std::uint64_t held_length_ = 0;
  const char* during_ = nullptr;

  struct FreeBytes {
    void operator()(std::uint8_t* p) const;
  };
  // The read-ahead window: bytes [window_offset_, window_offset_ + window_size_) of the file.
  // Its address and its file offset are both page-aligned, where the kernel copies fastest; a
  // record may then straddle its end. window_eof_ says the read that filled it met the end.
  std::unique_ptr<std::uint8_t[], FreeBytes> window_;
  std::uint64_t window_offset_ = 0;
  std::size_t window_size_ = 0;
  bool window_valid_ = false;
  bool window_eof_ = false;
  // The whole records inside the window with a valid number: window_records_ of them from
  // number window_first_, whose bytes start at window_first_data_; none while it is not valid.
  std::int64_t window_first_ = 1;
  std::uint64_t window_records_ = 0;
  const std::uint8_t* window_first_data_ = nullptr;
};

}  // namespace tp::catalogue
