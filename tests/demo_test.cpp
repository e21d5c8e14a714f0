// SPDX-License-Identifier: MIT
// The demo collection: every item of every menu works on it without an error dialog.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/Harness.h"
#include "support/MenuProbe.h"
#include "support/TempDir.h"
#include "support/ToolRun.h"

namespace tp {
namespace {

namespace fs = std::filesystem;
namespace keys = ui::keys;

void Import(const char* listing, const fs::path& out) {
  fs::create_directories(out.parent_path());
  const test::ToolRun run = test::RunTool(
      {"import", (fs::path(TRADEPAL_DEMO_LISTINGS) / listing).string(), "-o", out.string()});
  ASSERT_EQ(run.status, 0) << run.err;
}

TEST(Demo, EveryMenuItemWorksWithoutAnErrorDialog) {
  test::Harness h;  // no settings file: the first run greets and writes the defaults
  Import("owner.txt", h.DriveFile('c', "ARKIVAR/ARKIVAR.DTA"));
  Import("visitor.txt", h.DriveFile('a', "ARKIVAR.DTA"));
  Import("club.txt", h.DriveFile('d', "CLUB/CLUB.DTA"));

  int errors = 0;
  std::string steps;
  const auto step = [&](const char* what) {
    h.keys.Do([&, what] {
      steps += what;
      steps += ' ';
      if (h.screen.RowText(12, 37, 43) == "  ERROR") ++errors;
    });
  };
  const auto pause_then = [&](const ui::Key& key) { h.keys.Pause().Add(key); };

  h.keys.Add("k");  // the greeting
  step("start");
  // Statistics: yours, the visitor's, and any (the club library on drive D).
  h.keys.Add({"1", "1"});
  step("stats-home");
  h.keys.Add("k").Add("2");
  step("stats-visitor");
  h.keys.Add("k").Add("3").Type("D").Add(keys::kEnter).Type("\\CLUB\\CLUB.DTA").Add(keys::kEnter);
  h.keys.Add("k");
  step("stats-any");
  h.keys.Add("k").Add("4");
  // Configuration: the three setups (the alternate one names the club library), saved.
  h.keys.Add("3").Add({"1", keys::kEnter, keys::kEnter, keys::kEnter, "k"});
  h.keys.Add({"2", keys::kEnter, keys::kEnter, keys::kEnter, "k"});
  h.keys.Add("3").Type("D").Add(keys::kEnter).Type("\\CLUB\\CLUB.DTA").Add(keys::kEnter);
  h.keys.Add("k");
  step("config");
  h.keys.Add("4");
  // Arkview: the three catalogues, each to its end and back.
  for (const char* item : {"1", "2", "3"}) {
    h.keys.Add({"4", item, keys::kEnd, keys::kPageUp, keys::kHome});
    step("browse");
    h.keys.Add({keys::kEsc, "4"});
  }
  // Swap shop: the visitor's setup, the comparison, then view and print both lists.
  h.keys.Add({"2", "1", keys::kEnter, keys::kEnter, keys::kEnter, "k", "2"});
  step("compare");
  h.keys.Add({"k", "3", "1", keys::kPageDown});
  step("view-home");
  h.keys.Add({keys::kEsc, "2", keys::kEnd});
  step("view-visitor");
  h.keys.Add({keys::kEsc, "3"});
  pause_then("k");
  step("print-home");
  h.keys.Add("4");
  pause_then("k");
  step("print-visitor");
  h.keys.Add({"5", "5", "k"});

  ASSERT_TRUE(h.Run()) << steps;
  EXPECT_EQ(errors, 0) << steps;
  EXPECT_EQ(steps,
            "start stats-home stats-visitor stats-any config browse browse browse compare "
            "view-home view-visitor print-home print-visitor ");
  EXPECT_EQ(h.printer.printouts, 2);
  EXPECT_EQ(h.ctx.run.settings.AltDrive, "D");  // saved from the configuration menu
  EXPECT_NE(test::ReadFile(h.dir / "TRADEPAL.CFG").find("\\CLUB\\CLUB.DTA\r\n"), std::string::npos);
}

}  // namespace
}  // namespace tp
