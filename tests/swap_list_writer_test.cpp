// SPDX-License-Identifier: MIT
// The swap-list writer: records in order from record 1, a bounded write-behind buffer, the
// records appended written out when a pass is abandoned, failures of a full disk.
#include <gtest/gtest.h>

#include <fcntl.h>

#include "run/Failures.h"
#include "support/Harness.h"
#include "swap/SwapListWriter.h"

namespace tp {
namespace {

using swap::SwapListWriter;

// Every byte of a record holds one letter, so a lost or misplaced record shows in a comparison;
// the letters repeat after 26 records.
swap::SwapRecordBytes Record(int n) {
  swap::SwapRecordBytes r{};
  r.fill(static_cast<std::uint8_t>('a' + n % 26));
  return r;
}

// The range is half open: Bytes(7, 8) is the single record of 'h' bytes that Record(7) gives.
std::string Bytes(int from, int to) {
  std::string out;
  for (int n = from; n < to; ++n) {
    const auto r = Record(n);
    out.append(r.begin(), r.end());
  }
  return out;
}

TEST(SwapListWriter, WritesRecordsInOrderAndKeepsItsBufferBounded) {
  test::Harness h;
  const auto path = h.dir / "VISITOR.SWP";
  const int buffered = static_cast<int>(SwapListWriter::kBufferRecords);
  SwapListWriter list = swap::OpenSwapListForWriting(h.ctx, "VISITOR.SWP");
  // One record more than the buffer holds is appended, so the first check finds exactly a buffer's
  // worth on disk and the last record arrives only with the close.
  for (int n = 0; n <= buffered; ++n) swap::AppendSwapRecord(list, Record(n));
  EXPECT_EQ(test::ReadFile(path), Bytes(0, buffered));  // the full buffer went out
  swap::CloseSwapList(list);
  EXPECT_EQ(test::ReadFile(path), Bytes(0, buffered + 1));
}

TEST(SwapListWriter, ALeftoverListIsReplacedWhole) {
  test::Harness h;
  // The old list is longer than the new one, so any old records surviving past the first would
  // show.
  test::WriteFile(h.dir / "HOME.SWP", Bytes(0, 5));
  SwapListWriter list = swap::OpenSwapListForWriting(h.ctx, "HOME.SWP");
  swap::AppendSwapRecord(list, Record(7));
  swap::CloseSwapList(list);
  EXPECT_EQ(test::ReadFile(h.dir / "HOME.SWP"), Bytes(7, 8));
}

TEST(SwapListWriter, AnAbandonedListKeepsWhatWasAppended) {
  test::Harness h;
  try {
    // The list lives inside the try block: the throw destroys it without CloseSwapList, and the
    // file is read only after that.
    SwapListWriter list = swap::OpenSwapListForWriting(h.ctx, "HOME.SWP");
    for (int n = 0; n < 3; ++n) swap::AppendSwapRecord(list, Record(n));
    throw FileFailure("a later step failed");
  } catch (const FileFailure&) {
  }
  EXPECT_EQ(test::ReadFile(h.dir / "HOME.SWP"), Bytes(0, 3));
}

TEST(SwapListWriter, AFullDiskIsAFailure) {
  const auto open_full = [] {
    // On Linux this device opens normally but refuses each write with "no space left".
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("no /dev/full");
    return SwapListWriter(platform::SystemFileOps(), fd, "/dev/full");
  };
  SwapListWriter at_close = open_full();
  // A single record stays in the buffer, so the append succeeds and the close is the first to meet
  // the full disk.
  swap::AppendSwapRecord(at_close, Record(0));
  EXPECT_THROW(swap::CloseSwapList(at_close), FileFailure);

  SwapListWriter at_flush = open_full();
  // Going one record past the capacity forces a write while appending, so the failure must come
  // without any close.
  EXPECT_THROW(for (std::size_t n = 0; n <= SwapListWriter::kBufferRecords; ++n)
                   swap::AppendSwapRecord(at_flush, Record(0)),
               FileFailure);
  // Given up afterwards, it reports nothing.
}

}  // namespace
}  // namespace tp
