// SPDX-License-Identifier: MIT
// The program started with a standard descriptor closed: the first file it opens (its --log)
// does not take that descriptor's number, so nothing meant for standard error lands in it.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "support/TempDir.h"

namespace tp {
namespace {

TEST(StandardStreams, AClosedStandardErrorIsNeverTakenByTheLog) {
  test::TempDir dir;
  const std::string log = (dir / "tradepal.log").string();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::close(null);
    ::close(2);
    ::setenv("TERM", "xterm", 1);
    ::execl(TRADEPAL_BINARY, TRADEPAL_BINARY, "--log", log.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      FAIL() << "the program hung";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);  // no terminal
  const std::string written = test::ReadFile(log);
  // The failure once, as the log writes it; never the line meant for standard error.
  EXPECT_NE(written.find("must be a terminal"), std::string::npos) << written;
  EXPECT_EQ(written.find("\ntradepal: "), std::string::npos) << written;
  EXPECT_NE(written.rfind("tradepal: "), 0u) << written;
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 1) << written;
}

}  // namespace
}  // namespace tp
