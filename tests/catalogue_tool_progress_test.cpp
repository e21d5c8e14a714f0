// SPDX-License-Identifier: MIT
// The progress line of the tool's long commands: its text, and that a pipe gets it only when
// asked for (the terminal's line is seen through a pseudo-terminal in tests/e2e).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "catalogue_tool/Progress.h"
#include "support/CatalogueBuilder.h"
#include "support/SlowFeed.h"
#include "support/TempDir.h"
#include "support/ToolProcess.h"
#include "support/ToolRun.h"

namespace tp {
namespace {

namespace fs = std::filesystem;
using catalogue_tool::ProgressText;
using std::chrono::seconds;

TEST(ToolProgress, TheLineTellsPhaseDoneTotalPercentAndTimeLeft) {
  const struct {
    std::int64_t done, total;
    std::optional<seconds> left;
    const char* text;
  } cases[] = {
      {0, 10'000'000, std::nullopt, "sorting runs: 0 of 10,000,000 records, 0%"},
      {1'234'567, 10'000'000, seconds(8),
       "sorting runs: 1,234,567 of 10,000,000 records, 12%, 0:08 left"},
      // 100% only when all is done.
      {9'999'999, 10'000'000, seconds(1),
       "sorting runs: 9,999,999 of 10,000,000 records, 99%, 0:01 left"},
      {10'000'000, 10'000'000, std::nullopt,
       "sorting runs: 10,000,000 of 10,000,000 records, 100%"},
      {5, 7, seconds(754), "sorting runs: 5 of 7 records, 71%, 12:34 left"},
      {1, 2, seconds(3723), "sorting runs: 1 of 2 records, 50%, 1:02:03 left"},
      // A pipe: no total, so neither a percentage nor a time left.
      {12'345, catalogue_tool::Progress::kUnknown, std::nullopt, "sorting runs: 12,345 records"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProgressText("sorting runs", c.done, c.total, "records", c.left), c.text);
  }
}

// The row a terminal shows after bytes that draw on one line ("\r" to its start), without its
// trailing blanks.
std::string RowAfter(const std::string& bytes) {
  std::string row;
  std::size_t column = 0;
  for (const char c : bytes) {
    if (c == '\r') {
      column = 0;
      continue;
    }
    if (column == row.size()) row += ' ';
    row[column++] = c;
  }
  return row.substr(0, row.find_last_not_of(' ') + 1);
}

// On a terminal an update rewrites the line: one shorter than the last blanks the rest of it.
TEST(ToolProgress, AShorterUpdateLeavesNothingOfALongerOne) {
  int master = -1, slave = -1;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
  const int saved = ::dup(STDERR_FILENO);
  ASSERT_EQ(::dup2(slave, STDERR_FILENO), STDERR_FILENO);
  std::string bytes;
  {
    constexpr catalogue_tool::ToolOption kOptions[] = {{"progress"}, {"no-progress"}};
    const auto line = catalogue_tool::ParseCommandLine("sort", {}, kOptions);
    catalogue_tool::Progress progress(line, std::cout, std::cerr);
    progress.Phase("sorting a long phase", catalogue_tool::Progress::kUnknown, "records", 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));  // past the first half second
    progress.Advance();
    progress.Phase("short", catalogue_tool::Progress::kUnknown, "records", 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));  // past the tenth of a second
    progress.Advance();
    // What the terminal got, until nothing more comes for a fifth of a second.
    pollfd ready{master, POLLIN, 0};
    char buffer[4096];
    while (::poll(&ready, 1, 200) == 1) {
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::dup2(saved, STDERR_FILENO);
  for (const int fd : {saved, slave, master}) ::close(fd);
  EXPECT_EQ(RowAfter(bytes), "short: 1 records") << bytes;
}

struct FedRun {
  int status = -1;
  std::string err;
};

// The built tool in dir with args, its standard input a pipe fed with bytes over about 1.5 s,
// its standard error a pipe, its standard output /dev/null.
FedRun RunFedSlowly(const fs::path& dir, const std::vector<std::string>& args,
                    const std::string& bytes) {
  int in[2], err[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    if (null < 0 || ::chdir(dir.c_str()) != 0) ::_exit(127);
    ::dup2(in[0], 0);
    ::dup2(null, 1);
    ::dup2(err[1], 2);
    std::vector<char*> argv{const_cast<char*>(TRADEPAL_CATALOGUE_BINARY)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(err[1]);
  const std::size_t piece = bytes.size() / 30 + 1;
  test::FeedSlowly(in[1], bytes, piece, std::chrono::milliseconds(50), [] { return false; });
  ::close(in[1]);
  FedRun run;
  char buffer[4096];
  for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    run.err.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(err[0]);
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    run.status = WEXITSTATUS(status);
  }
  return run;
}

TEST(ToolProgress, APipeGetsTheLinesOnlyWithProgress) {
  test::TempDir dir;
  const std::string catalogue = test::DescendingCatalogue(30'000);
  const FedRun quiet = RunFedSlowly(dir.path(), {"sort", "-", "-o", "quiet.dta"}, catalogue);
  EXPECT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(test::ReadFile(dir / "quiet.dta").size(), catalogue.size());

  // The same run with --progress: a line per update, each whole, none rewritten.
  const FedRun told =
      RunFedSlowly(dir.path(), {"sort", "-", "-o", "told.dta", "--progress"}, catalogue);
  EXPECT_EQ(told.status, 0) << told.err;
  EXPECT_TRUE(told.err.starts_with("sorting runs: ")) << told.err;
  EXPECT_NE(told.err.find(" records\n"), std::string::npos) << told.err;
  EXPECT_EQ(told.err.find('\r'), std::string::npos) << told.err;
  EXPECT_EQ(test::ReadFile(dir / "told.dta"), test::ReadFile(dir / "quiet.dta"));

  const test::ToolRun both = test::RunTool({"sort", "x", "-o", "y", "--progress", "--no-progress"});
  EXPECT_EQ(both.status, 2);
  EXPECT_NE(both.err.find("sort: --progress or --no-progress, not both"), std::string::npos)
      << both.err;
}

// build over two folders, held up while it reads the first: the line names the source it is on
// of how many and counts the files found; the summary follows on standard output.
TEST(ToolProgress, BuildTellsTheSourceItIsOnAndTheFilesFound) {
  test::TempDir dir;
  for (const char* folder : {"one", "two"}) {
    // Named and begun as archives, so that the build opens each to look for a FILE_ID.DIZ.
    for (int i = 0; i < 2000; ++i) {
      test::WriteFile(dir / folder / ("F" + std::to_string(i) + ".ZIP"), "PK\x03\x04");
    }
  }
  bool caught = false;
  for (int attempt = 0; attempt < 20 && !caught; ++attempt) {
    test::ToolProcess build(dir.path(), {"build", "one", "two", "-o", "C.DTA", "-f", "--progress"});
    // Stopped with a file of the first folder open: all of the second is still to come.
    caught = build.StopWhen([&](int, const std::string& target) {
      return fs::path(target).parent_path() == dir / "one";
    });
    if (!caught) continue;
    std::this_thread::sleep_for(std::chrono::seconds(1));  // past the half second before a line
    build.Signal(SIGCONT);
    ASSERT_EQ(build.Wait(), 0) << build.Err();
    const std::string err = build.Err();
    // The first line after the stop: in the first folder, or in the second once it is done.
    const auto told = err.find("cataloguing source ");
    ASSERT_NE(told, std::string::npos) << err;
    const std::string line = err.substr(told, err.find('\n', told) - told);
    EXPECT_TRUE(line.starts_with("cataloguing source 1 of 2: ") ||
                line.starts_with("cataloguing source 2 of 2: "))
        << line;
    EXPECT_TRUE(line.ends_with(" files")) << line;
    EXPECT_EQ(test::ReadFile(dir / ".stdout"), "C.DTA: 4,000 files on 2 disks\n");
  }
  EXPECT_TRUE(caught) << "the build was never caught reading the first folder";
}

// compare, held up while it writes the lists: the line tells the home records compared of how
// many, as the program's row 16 counts them; the summary follows on standard output.
TEST(ToolProgress, CompareTellsTheHomeRecordsCompared) {
  test::TempDir dir;
  test::CatalogueBuilder home, visitor;
  for (int i = 0; i < 200000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%07d.DAT", i);
    if (i % 10 != 1) home.Add(name, "DISK", 1);
    if (i % 10 != 2) visitor.Add(name, "DISK", 1);
  }
  home.WriteTo(dir / "H.DTA");
  visitor.WriteTo(dir / "V.DTA");
  const std::string lists = (dir / "out").string() + "/";
  bool caught = false;
  for (int attempt = 0; attempt < 20 && !caught; ++attempt) {
    fs::remove_all(dir / "out");
    test::ToolProcess compare(dir.path(),
                              {"compare", "H.DTA", "V.DTA", "--out", "out", "--progress"});
    // Stopped once a list has been written to: the walk is under way.
    caught = compare.StopWhen([&](int, const std::string& target) {
      std::error_code ec;
      return target.starts_with(lists) && fs::file_size(target, ec) > 0 && !ec;
    });
    if (!caught) continue;
    std::this_thread::sleep_for(std::chrono::seconds(1));  // past the half second before a line
    compare.Signal(SIGCONT);
    ASSERT_EQ(compare.Wait(), 0) << compare.Err();
    const std::string err = compare.Err();
    const auto told = err.find("comparing the home catalogue: ");
    if (told == std::string::npos) {
      caught = false;  // the walk ended before its next frame
      continue;
    }
    const std::string line = err.substr(told, err.find('\n', told) - told);
    EXPECT_TRUE(line.find(" of 180,000 records, ") != std::string::npos) << line;
    EXPECT_EQ(test::ReadFile(dir / ".stdout").substr(0, 25), "VISITOR.SWP: 20,000 files") << err;
  }
  EXPECT_TRUE(caught) << "the comparison was never caught with a line";
}

}  // namespace
}  // namespace tp
