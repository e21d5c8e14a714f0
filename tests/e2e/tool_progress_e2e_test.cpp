// SPDX-License-Identifier: MIT
// tradepal-catalogue's progress line on a terminal: seen while a long sort runs, and nothing of
// it left on the screen when the command ends.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "e2e/PtySession.h"
#include "support/SlowFeed.h"
#include "support/TempDir.h"

namespace tp {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(ToolProgressOnATerminal, ALongSortShowsItsLineAndErasesItAtTheEnd) {
  test::TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "feed").c_str(), 0600), 0);
  test::PtySession::Options options;
  options.program = "/bin/sh";
  // The sort reads the FIFO as its standard input; everything else is the terminal.
  options.args = {"-c", "exec \"$0\" sort - -o out.dta < feed", TRADEPAL_CATALOGUE_BINARY};
  options.dir = dir.path();
  test::PtySession session(options);
  const int feed = test::OpenFifoForWriting((dir / "feed").string(), 10s);
  ASSERT_GE(feed, 0);

  // Fed a piece at a time until the line shows, then the rest at once.
  const std::string catalogue = test::DescendingCatalogue(200'000);
  bool seen = false;
  const auto line_shown = [&] {
    session.WaitUntil([] { return false; }, 20ms);
    seen = session.ScreenText().find("sorting runs: ") != std::string::npos;
    return seen;
  };
  EXPECT_TRUE(test::FeedSlowly(feed, catalogue, 500 * 88, 30ms, line_shown));
  ::close(feed);
  EXPECT_TRUE(seen) << session.ScreenText();
  EXPECT_NE(session.ScreenText().find(" records"), std::string::npos) << session.ScreenText();

  const auto status = session.WaitExit(60s);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  session.Settle();
  // The command said nothing else: the whole screen is blank again.
  const std::string screen = session.ScreenText();
  EXPECT_EQ(screen.find_first_not_of(" \n"), std::string::npos) << screen;
  EXPECT_EQ(fs::file_size(dir / "out.dta"), catalogue.size());
}

}  // namespace
}  // namespace tp
