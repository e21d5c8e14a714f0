// SPDX-License-Identifier: MIT
#include "run/FailureLog.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace tp {
namespace {

namespace fs = std::filesystem;

// A failure whose line is "tradepal: printing HOME.SWP: |lp: " and the reason.
FailureDetail PrinterSaid(std::string reason) {
  return {"|lp", std::move(reason)};
}

// What a log line holds after its time and blank.
constexpr std::size_t kTimeWidth = 25;

// A line's control bytes are escapes in every part; a DOS name's other bytes are code page
// 437, a host path's and a reason's UTF-8.
TEST(FailureLog, LinesShowControlBytesAsEscapes) {
  const std::string doing = "statistics of the home catalogue";
  const struct {
    run::FailureEntry entry;
    std::string line;
  } cases[] = {
      {{doing, "C:\\A\x1b\x07.DTA", "", "refused file name C:\\A\x1b\x07.DTA"},
       "tradepal: " + doing + ": C:\\A\\x1b\\x07.DTA: refused file name C:\\A\\x1b\\x07.DTA"},
      {{doing, "C:\\DEL\x7f\x8e.DTA", "/arc/drives/c/DEL\x7f\xc3\x84.DTA",
        "cannot open: No such file or directory"},
       "tradepal: " + doing +
           ": C:\\DEL\\x7f\xc3\x84.DTA (/arc/drives/c/DEL\\x7f\xc3\x84.DTA): cannot open: No "
           "such file or directory"},
  };
  for (const auto& c : cases) EXPECT_EQ(run::FailureLine(c.entry), c.line);
}

TEST(FailureLog, EachLineIsOneWriteHoweverLong) {
  // Each write into a sequenced-packet socket arrives as a message of its own: a line in two
  // writes would come as two, and two programs logging to one file could interleave in it.
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
  std::FILE* log = ::fdopen(ends[0], "a");
  ASSERT_NE(log, nullptr);
  const std::string longer_than_a_page(10000, 'r');
  {
    run::FailureLog failures;
    failures.AppendTo(log);
    failures.Doing("printing HOME.SWP");
    failures.Record(PrinterSaid(longer_than_a_page));
    failures.Record(PrinterSaid("exit status 1"));
  }
  std::vector<std::string> messages;
  std::string buffer(1 << 16, '\0');
  for (ssize_t n; (n = ::recv(ends[1], buffer.data(), buffer.size(), 0)) > 0;) {
    messages.emplace_back(buffer.data(), static_cast<std::size_t>(n));
  }
  ::close(ends[1]);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].substr(kTimeWidth),
            "tradepal: printing HOME.SWP: |lp: " + longer_than_a_page + "\n");
  EXPECT_EQ(messages[1].substr(kTimeWidth), "tradepal: printing HOME.SWP: |lp: exit status 1\n");
}

TEST(FailureLog, AfterALineCutShortByAFullDiskTheNextStartsOnALineOfItsOwn) {
  test::TempDir dir;
  if (::geteuid() != 0 || ::mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=16k") != 0) {
    GTEST_SKIP() << "needs root to mount a small tmpfs";
  }
  struct Unmount {
    ~Unmount() { ::umount2(dir.c_str(), MNT_DETACH); }
    fs::path dir;
  } unmount{dir.path()};
  // All but one page of the file system taken: the first line fits only in part.
  test::WriteFile(dir / "filler", std::string(12 << 10, 'f'));
  std::FILE* log = std::fopen((dir / "run.log").c_str(), "ae");
  ASSERT_NE(log, nullptr);
  run::FailureLog failures;
  failures.AppendTo(log);
  failures.Doing("printing HOME.SWP");
  const std::string first(6000, '1');
  failures.Record(PrinterSaid(first));
  const std::string torn = test::ReadFile(dir / "run.log");
  ASSERT_GT(torn.size(), kTimeWidth);
  ASSERT_LT(torn.size(), kTimeWidth + first.size());
  failures.Record(PrinterSaid("no room for this one"));  // the disk is still full
  fs::remove(dir / "filler");
  failures.Record(PrinterSaid("exit status 1"));
  const std::string logged = test::ReadFile(dir / "run.log");
  ASSERT_TRUE(logged.starts_with(torn + "\n")) << logged.substr(torn.size());
  EXPECT_EQ(logged.substr(torn.size() + 1 + kTimeWidth),
            "tradepal: printing HOME.SWP: |lp: exit status 1\n");
}

}  // namespace
}  // namespace tp
