// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/PrinterDestinations.h"
#include "run/Failures.h"
#include "support/Processes.h"
#include "support/TempDir.h"

extern char** environ;

namespace tp {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kShort{200};

// True when no child process is left, not even one waiting to be reaped.
bool NoChildLeft() {
  return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

// One printout: Begin, the bytes, End.
void PrintOut(platform::Printer& printer, std::string_view bytes) {
  printer.Begin();
  printer.Write(bytes);
  printer.End();
}

const std::string kLarge(1 << 20, 'x');  // more than any pipe holds

TEST(PrinterDestinations, RegularFileIsAppendedTo) {
  test::TempDir dir;
  const auto path = dir / "printer.txt";
  auto printer = platform::MakePrinter(path.string());
  PrintOut(*printer, "first\r\n");  // created when absent
  PrintOut(*printer, "second\r\n");
  EXPECT_EQ(test::ReadFile(path), "first\r\nsecond\r\n");
}

TEST(PrinterDestinations, PathsThatCannotBeOpenedFail) {
  test::TempDir dir;
  for (const std::string& path : {(dir / "no/such/folder/printer").string(), dir.path().string(),
                                  std::string("/dev/tradepal-no-such-printer")}) {
    SCOPED_TRACE(path);
    auto printer = platform::MakePrinter(path, std::nullopt, kShort);
    EXPECT_THROW(printer->Begin(), PrinterFailure);
  }
  EXPECT_FALSE(std::filesystem::exists("/dev/tradepal-no-such-printer"));  // never created
}

TEST(PrinterDestinations, FullDeviceFailsTheWrite) {
  auto printer = platform::MakePrinter("/dev/full", std::nullopt, kShort);
  printer->Begin();
  try {
    printer->Write("line\r\n");
    ADD_FAILURE() << "a write to /dev/full succeeded";
  } catch (const PrinterFailure& failure) {
    EXPECT_EQ(failure.detail.subject, "/dev/full");
    EXPECT_EQ(failure.detail.reason, "No space left on device");
  }
  printer->Abandon();
}

TEST(PrinterDestinations, FifoFailures) {
  test::TempDir dir;
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto printer = platform::MakePrinter(fifo, std::nullopt, kShort);

  EXPECT_THROW(printer->Begin(), PrinterFailure);  // no reader

  // A reader that never reads: the printer accepts nothing within the timeout.
  int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  printer->Begin();
  EXPECT_THROW(printer->Write(kLarge), PrinterFailure);
  printer->Abandon();

  // A reader that goes away: EPIPE, and the program lives on (SIGPIPE is ignored).
  printer->Begin();
  ::close(reader);
  EXPECT_THROW(printer->Write(kLarge), PrinterFailure);
  printer->Abandon();
}

TEST(PrinterDestinations, FifoWithAReaderReceivesTheBytes) {
  test::TempDir dir;
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  auto printer = platform::MakePrinter(fifo, std::nullopt, kShort);
  PrintOut(*printer, "line\r\n");
  char got[16] = {};
  EXPECT_EQ(::read(reader, got, sizeof got), 6);
  EXPECT_EQ(std::string(got), "line\r\n");
  ::close(reader);
}

TEST(PrinterDestinations, CommandGetsUtf8UnlessTold) {
  test::TempDir dir;
  const auto out = dir / "out.prn";
  const std::string command = "|cat > '" + out.string() + "'";
  auto printer = platform::MakePrinter(command, std::nullopt, kShort);
  PrintOut(*printer, "Disk \x80\xb1\xe1\xc9\xff\r\n");
  EXPECT_EQ(test::ReadFile(out), "Disk \u00c7\u2592\u00df\u2554\u00a0\r\n");

  printer->Begin();  // a spooler's pages end with a form feed
  printer->Write("page 1\r\n");
  printer->EndPage();
  printer->Write("page 2\r\n");
  printer->EndPage();
  printer->End();
  EXPECT_EQ(test::ReadFile(out), "page 1\r\n\fpage 2\r\n\f");

  // A file gets code page 437 and no form feeds; told otherwise, UTF-8.
  const auto file = dir / "capture.prn";
  for (const auto& [encoding, expected] :
       {std::pair{std::optional<platform::PrinterEncoding>{}, std::string("\xb1\r\n")},
        std::pair{std::optional{platform::PrinterEncoding::kUtf8}, std::string("\u2592\r\n")}}) {
    std::filesystem::remove(file);
    auto capture = platform::MakePrinter(file.string(), encoding, kShort);
    capture->Begin();
    capture->Write("\xb1\r\n");
    capture->EndPage();
    capture->End();
    EXPECT_EQ(test::ReadFile(file), expected);
  }
}

TEST(PrinterDestinations, CommandToldCp437ReceivesExactlyTheBytes) {
  test::TempDir dir;
  const auto out = dir / "out.prn";
  auto printer = platform::MakePrinter("|cat > '" + out.string() + "'",
                                       platform::PrinterEncoding::kCp437, kShort);
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  bytes += kLarge;  // more than the pipe holds: written as the command reads
  PrintOut(*printer, bytes);
  EXPECT_EQ(test::ReadFile(out), bytes);
  PrintOut(*printer, "again\r\n");  // each printout is a new run of the command
  EXPECT_EQ(test::ReadFile(out), "again\r\n");
  EXPECT_TRUE(NoChildLeft());
}

TEST(PrinterDestinations, CommandThatFailsIsAPrinterFailure) {
  for (const char* command : {"|false", "|exit 3", "|tradepal-no-such-command", "|kill -9 $$"}) {
    SCOPED_TRACE(command);
    auto printer = platform::MakePrinter(command, std::nullopt, kShort);
    EXPECT_THROW(PrintOut(*printer, "line\r\n"), PrinterFailure);
    printer->Abandon();
    EXPECT_TRUE(NoChildLeft());
  }
}

TEST(PrinterDestinations, CommandThatDiesMidPrintoutIsAPrinterFailure) {
  // head exits after one byte; the rest meets a closed pipe (EPIPE, not SIGPIPE).
  auto printer = platform::MakePrinter("|head -c 1 > /dev/null", std::nullopt, kShort);
  printer->Begin();
  EXPECT_THROW(printer->Write(kLarge), PrinterFailure);
  printer->Abandon();
  EXPECT_TRUE(NoChildLeft());
}

// A command that ends, or closes its input, before it has read the whole printout: the
// failure says so, with the exit status where that is 0; a status other than 0 says it alone.
TEST(PrinterDestinations, CommandThatStopsReadingEarlySaysSo) {
  const std::string stopped = "the command stopped reading before the printout ended";
  const struct {
    const char* command;
    const std::string& printout;
    std::string reason;
  } cases[] = {
      {"|true", "line\r\n", stopped + " (exit status 0)"},  // the printout fits in the pipe
      {"|exec 0<&-; exit 0", "line\r\n", stopped + " (exit status 0)"},
      {"|true", kLarge, stopped + " (exit status 0)"},
      {"|sleep 0.3", kLarge, stopped + " (exit status 0)"},  // after a wait for the printer
      {"|head -c 10 > /dev/null", kLarge, stopped + " (exit status 0)"},
      {"|exec 0<&-; sleep 30", kLarge, stopped},  // ended by the program
      {"|exit 3", "line\r\n", "exit status 3"},
      {"|exit 3", kLarge, "exit status 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + ", " + std::to_string(c.printout.size()) + " bytes");
    auto printer = platform::MakePrinter(c.command, std::nullopt, std::chrono::seconds{5});
    try {
      PrintOut(*printer, c.printout);
      ADD_FAILURE() << "the printout passed for printed";
    } catch (const PrinterFailure& failure) {
      EXPECT_EQ(failure.detail.reason, c.reason);
    }
    printer->Abandon();
    EXPECT_TRUE(NoChildLeft());
  }
}

TEST(PrinterDestinations, CommandThatHangsIsStoppedAndReaped) {
  {
    auto printer = platform::MakePrinter("|sleep 30", std::nullopt, kShort);  // never reads
    printer->Begin();
    EXPECT_THROW(printer->Write(kLarge), PrinterFailure);
    printer->Abandon();
    EXPECT_TRUE(NoChildLeft());
  }
  {
    auto printer =
        platform::MakePrinter("|cat > /dev/null; sleep 30", std::nullopt, kShort);  // never ends
    printer->Begin();
    printer->Write("line\r\n");
    EXPECT_THROW(printer->End(), PrinterFailure);
    EXPECT_TRUE(NoChildLeft());
  }
  {
    auto printer = platform::MakePrinter("|sleep 30", std::nullopt, kShort);
    printer->Begin();  // dropped without End or Abandon: the destructor cleans up
  }
  EXPECT_TRUE(NoChildLeft());
}

// A command that times out, and a child it started in the background, end together.
TEST(PrinterDestinations, CommandEndsWithItsWholeGroup) {
  test::TempDir dir;
  const auto pid_file = dir / "group";
  for (const std::string tail : {"sleep 30 & sleep 30", "sleep 30 & exec cat > /dev/null"}) {
    SCOPED_TRACE(tail);
    auto printer = platform::MakePrinter("|echo $$ > '" + pid_file.string() + "'; " + tail,
                                         std::nullopt, kShort);
    printer->Begin();
    printer->Write("line\r\n");
    const auto written = [&] { return test::ReadFile(pid_file).ends_with("\n"); };
    for (int i = 0; i < 500 && !(std::filesystem::exists(pid_file) && written()); ++i) {
      ::usleep(2000);
    }
    const pid_t group = std::stoi(test::ReadFile(pid_file));
    if (tail.ends_with("sleep 30")) {
      EXPECT_THROW(printer->End(), PrinterFailure);  // never ends: the whole group is ended
    } else {
      printer->End();  // ends well; what it left behind goes with the printout
    }
    std::vector<std::string> live = test::LiveProcessesOfGroup(group);
    for (int i = 0; i < 100 && !live.empty(); ++i) {  // SIGKILL is sent; delivery is quick
      ::usleep(10'000);
      live = test::LiveProcessesOfGroup(group);
    }
    EXPECT_TRUE(live.empty()) << live.front();
    EXPECT_TRUE(NoChildLeft());
    std::filesystem::remove(pid_file);
  }
}

// Where there is no pidfd, the wait for a command's end is bounded all the same.
TEST(PrinterDestinations, WaitForTheEndIsBoundedWithoutPidfd) {
  pid_t pid = -1;
  char sleep[] = "sleep", thirty[] = "30";
  char* argv[] = {sleep, thirty, nullptr};
  ASSERT_EQ(::posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ), 0);
  EXPECT_FALSE(platform::detail::AwaitExit(pid, kShort, "sleep", {}, false));
  ::kill(pid, SIGKILL);
  EXPECT_TRUE(platform::detail::AwaitExit(pid, std::chrono::seconds{5}, "sleep", {}, false));
  ::waitpid(pid, nullptr, 0);
  EXPECT_TRUE(NoChildLeft());
}

TEST(PrinterDestinations, CommandRunsWithTheUsualSigpipe) {
  test::TempDir dir;
  const auto out = dir / "sigign.txt";
  auto printer = platform::MakePrinter(
      "|cat > /dev/null; grep SigIgn /proc/$$/status > '" + out.string() + "'", std::nullopt,
      kShort);
  PrintOut(*printer, "line\r\n");
  const std::string status = test::ReadFile(out);  // "SigIgn:\t<16 hex digits>\n"
  ASSERT_GE(status.size(), 24u);
  const unsigned long long ignored = std::stoull(status.substr(8, 16), nullptr, 16);
  EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u);
}

// A device without a readiness report (a parallel port) always polls as ready; while its
// printer is off, every write takes nothing. That is a printer that accepts nothing in time.
TEST(PrinterDestinations, DeviceThatPollsReadyButTakesNothingTimesOut) {
  static int writes = 0;
  writes = 0;
  const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);  // always polls as writable
  ASSERT_GE(fd, 0);
  const auto refuse = [](int, const void*, std::size_t) -> ssize_t {
    ++writes;
    errno = EAGAIN;
    return -1;
  };
  EXPECT_THROW(platform::detail::WriteAll(fd, "line\r\n", kShort, "/dev/lp0", refuse),
               PrinterFailure);
  EXPECT_LT(writes, 100);  // it pauses between tries instead of spinning
  ::close(fd);
}

}  // namespace
}  // namespace tp
