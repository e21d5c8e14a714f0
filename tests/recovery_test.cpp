// Failures end their operation at once and bring the user back into a menu: Restart resets
// the run state and reads the settings again, Reenter keeps it.
#include <gtest/gtest.h>

#include "support/CatalogueBuilder.h"
#include "support/Harness.h"
#include "support/MenuProbe.h"
#include "support/ScreenText.h"

namespace tp {
namespace {

using ui::MenuId;
namespace keys = ui::keys;

// Sets the visitor's name to Bob and the visitor's drive to B (which does not exist) from
// the swap-shop menu, which keeps them in memory only; ends in the swap-shop menu.
void VisitorBobOnDriveB(test::Harness& h) {
  h.keys.Add("2").Add("1").Type("Bob").Add(keys::kEnter).Type("B").Add(keys::kEnter);
  h.keys.Add(keys::kEnter).Add("k");
}

void ExpectDialogLine(const test::Harness& h, const char* text) {
  EXPECT_EQ(h.screen.RowText(14, 19, 19 + static_cast<int>(std::string_view(text).size()) - 1),
            text);
}

TEST(Restart, FromAFileFailureResetsTheRunAndComesUpInTheConfigMenu) {
  test::Harness h;
  h.WriteDefaultSettings();
  test::WriteFile(h.dir / "VISITOR.SWP", std::string(57, 'v'));
  VisitorBobOnDriveB(h);
  h.keys.Add({"4", "1", "2"});  // statistics of the visitor's catalogue on drive B
  std::string name_during_dialog;
  h.keys.Do([&] {
    ExpectDialogLine(h, "TRADEPAL Has Encountered A File Opening Error");
    name_during_dialog = h.ctx.run.VisitorName;
  });
  h.keys.Add("k");
  ASSERT_FALSE(h.Run());
  EXPECT_EQ(name_during_dialog, "Bob");
  EXPECT_EQ(test::MenuShown(h.screen), MenuId::kConfigMenu);
  EXPECT_EQ(h.ctx.run.VisitorName, "Visitor");
  EXPECT_EQ(h.ctx.run.settings.VisitorDrive, "A");              // read again from the file
  EXPECT_TRUE(std::filesystem::exists(h.dir / "VISITOR.SWP"));  // no drive: left alone
}

TEST(Restart, TheConfigMenuAfterARestartLeadsOnAsFromTheMainMenu) {
  for (const auto& [key, menu] :
       {std::pair{"4", MenuId::kMainMenu}, std::pair{"5", MenuId::kSwapShopMenu}}) {
    test::Harness h;
    h.WriteDefaultSettings();  // the alternate drive "?" does not exist
    h.keys.Add({"4", "3", "k", key});
    ASSERT_FALSE(h.Run());
    EXPECT_EQ(test::MenuShown(h.screen), menu) << key;
    EXPECT_EQ(h.speaker.beeps, 0);
  }
}

TEST(Restart, RedrawsOnlyTheMenuBox) {
  test::Harness h;
  h.WriteDefaultSettings();
  test::CatalogueBuilder catalogue;
  catalogue.AddNumbered(12).Add({"BAD.TXT", "DISK", 1, "x", 31});
  catalogue.WriteTo(h.DriveFile('c', "ARKIVAR/ARKIVAR.DTA"));
  h.keys.Add({"4", "1", keys::kPageDown});  // record 13 scrolls into view and fails
  h.keys.Do([&] { ExpectDialogLine(h, "TRADEPAL Has Encountered A File Opening Error"); });
  h.keys.Add("k");
  ASSERT_FALSE(h.Run());
  EXPECT_EQ(test::MenuShown(h.screen), MenuId::kConfigMenu);
  // The list screen's upper rows stay until the main board is drawn again.
  EXPECT_EQ(h.screen.RowText(6, 10, 18), "File Name");
  EXPECT_EQ(h.screen.RowText(8, 10, 21), test::NumberedName(5).substr(0, 12));
}

TEST(Restart, APrinterFailureComesUpInThePrintViewMenuWithTheSettingsReadAgain) {
  test::Harness h;
  h.WriteDefaultSettings();
  test::WriteFile(h.dir / "HOME.SWP", std::string(57, 'h'));
  h.printer.fail_at_line = 1;
  VisitorBobOnDriveB(h);
  h.keys.Add({"3", "3", "k"});
  ASSERT_FALSE(h.Run());
  EXPECT_EQ(test::MenuShown(h.screen), MenuId::kPrintViewMenu);
  EXPECT_EQ(h.ctx.run.VisitorName, "Visitor");
  EXPECT_EQ(h.ctx.run.settings.VisitorDrive, "A");
  EXPECT_TRUE(h.printer.received.empty());
}

TEST(Reenter, KeepsTheRunStateAndComesUpInTheSwapShopMenu) {
  test::Harness h;
  h.WriteDefaultSettings();
  VisitorBobOnDriveB(h);
  h.keys.Add({"3", "1"});  // view the home swap list before any comparison
  h.keys.Do([&] {
    EXPECT_EQ(h.screen.RowText(16, 18, 64), "Compare Collections Before Choosing This Option");
  });
  h.keys.Add("k");
  ASSERT_FALSE(h.Run());
  EXPECT_EQ(test::MenuShown(h.screen), MenuId::kSwapShopMenu);
  EXPECT_EQ(h.ctx.run.VisitorName, "Bob");
  EXPECT_EQ(h.ctx.run.settings.VisitorDrive, "B");
  EXPECT_FALSE(std::filesystem::exists(h.dir / "HOME.SWP"));
}

TEST(Recovery, TwoFailuresInARowAreHandledAlike) {
  test::Harness h;
  h.WriteDefaultSettings();
  // A Reenter, then a Restart, then a Reenter again.
  h.keys.Add({"2", "3", "2", "k", "3", "4", "k"});
  h.keys.Add({"4", "4", "3", "k", "5", "3", "1", "k"});
  ASSERT_FALSE(h.Run());
  EXPECT_EQ(test::MenuShown(h.screen), MenuId::kSwapShopMenu);
  EXPECT_EQ(h.speaker.beeps, 0);
}

TEST(Recovery, ASettingsFileLostBeforeARestartLeadsToTheFirstRun) {
  test::Harness h;
  h.WriteDefaultSettings();
  h.keys.Add({"4", "3"});  // the alternate catalogue "?" fails
  h.keys.Do([&] { std::filesystem::remove(h.dir / "TRADEPAL.CFG"); });
  h.keys.Add("k");
  h.keys.Do([&] { EXPECT_EQ(h.screen.RowText(12, 37, 43), "  HELLO"); });
  h.keys.Add("k");
  ASSERT_FALSE(h.Run());
  EXPECT_EQ(test::MenuShown(h.screen), MenuId::kMainMenu);  // the normal start, not config
  EXPECT_TRUE(std::filesystem::exists(h.dir / "TRADEPAL.CFG"));
}

}  // namespace
}  // namespace tp
