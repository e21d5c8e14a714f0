// SPDX-License-Identifier: MIT
// Writing a swap list: records go out in order from record 1 through a bounded write-behind
// buffer. A failed write, flush or close is a FileFailure; a write that got part way first
// cuts the list back to its last whole record. A writer given up while unwinding writes out
// what was appended, ignoring errors, so a failed pass leaves the whole records it had
// appended before the error route runs, as many as the disk took.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/FileOps.h"
#include "run/Context.h"
#include "swap/SwapRecord.h"

namespace tp::swap {

class SwapListWriter {
 public:
  // Takes ownership of a descriptor open for writing at record 1.
  SwapListWriter(platform::FileOps& ops, int fd, std::filesystem::path path);
  SwapListWriter(SwapListWriter&& other) noexcept;
  SwapListWriter& operator=(SwapListWriter&&) = delete;
  SwapListWriter(const SwapListWriter&) = delete;
  SwapListWriter& operator=(const SwapListWriter&) = delete;
  // Writes out the buffer and closes, reporting nothing.
  ~SwapListWriter();

  // The record after the one appended last.
  void Append(const SwapRecordBytes& record) {
    std::memcpy(AppendInPlace(), record.data(), kSwapRecordLength);
  }
  // The same, built in place: the 57 bytes of the record after the one appended last, which
  // the caller fills before anything else is done with the list. A failure as Append's, before
  // the room is taken.
  std::uint8_t* AppendInPlace() {
    if (used_ == kBufferBytes) Flush();
    std::uint8_t* const room = buffer_.get() + used_;
    used_ += kSwapRecordLength;
    return room;
  }
  // Writes out the buffer and closes the file.
  void Close();
  // Writes out the buffer now; a failure as Append's.
  void WriteOut() { Flush(); }
  // Closes the file without writing out the buffer, reporting nothing: for a list that is about
  // to be written anew or deleted.
  void Discard() noexcept;

  // Records buffered at most before they are written out: 57 pages, so that every write but
  // the last covers whole pages of the file, and is large enough for the page cache to take
  // it in large pages (writes of 14 pages cost twice as much for the same bytes; writes of 228
  // pages would save a quarter more, but hold 1.4 MB more of the program's memory).
  static constexpr std::size_t kBufferRecords = 4096;
  static constexpr std::size_t kBufferBytes = kBufferRecords * kSwapRecordLength;

 private:
  void Flush();

  platform::FileOps* ops_;
  int fd_;
  std::filesystem::path path_;
  // Not cleared first: its pages are touched only as records are appended.
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t used_ = 0;
  std::uint64_t written_ = 0;  // bytes in the file, all written from its start
};

// Opens the swap list of that name in the current directory for writing by 57-byte records
// from record 1; a list that does not exist is created empty, and one that is still there
// (its deletion failed) is emptied, so no old record outlives the new list. FileFailure on
// failure.
SwapListWriter OpenSwapListForWriting(run::Context& ctx, std::string_view name);

void AppendSwapRecord(SwapListWriter& list, const SwapRecordBytes& record);
void CloseSwapList(SwapListWriter& list);

}  // namespace tp::swap
