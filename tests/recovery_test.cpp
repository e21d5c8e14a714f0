// SPDX-License-Identifier: MIT
// Failures end their operation at once and bring the user back into a menu: Restart resets
// the run state and reads the settings again, Reenter keeps it.
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <vector>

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
  // A Restart with code 1 (a catalogue that cannot be opened) and with code 2 (the printer).
  for (const bool printer : {false, true}) {
    test::Harness h;
    h.WriteDefaultSettings();
    if (printer) {
      test::WriteFile(h.dir / "HOME.SWP", std::string(57, 'h'));
      h.printer.fail_at_line = 1;
      h.keys.Add({"2", "3", "3"}).Pause();
    } else {
      h.keys.Add({"4", "3"});  // the alternate catalogue "?" fails
    }
    h.keys.Do([&] { std::filesystem::remove(h.dir / "TRADEPAL.CFG"); });
    h.keys.Add("k");
    h.keys.Do([&] { EXPECT_EQ(h.screen.RowText(12, 37, 43), "  HELLO") << printer; });
    h.keys.Add("k");
    ASSERT_FALSE(h.Run());
    // The normal start, not the menu of the lost code.
    EXPECT_EQ(test::MenuShown(h.screen), MenuId::kMainMenu) << printer;
    EXPECT_TRUE(std::filesystem::exists(h.dir / "TRADEPAL.CFG"));
  }
}

// The three error dialogs, cell for cell inside the dialog window.
struct DialogCase {
  const char* what;
  std::vector<std::tuple<int, int, ui::Colour, const char*>> lines;  // row, column, colours
};

void ExpectDialog(const ui::Screen& screen, const DialogCase& dialog) {
  const ui::Colour window{11, 2};
  for (int r = 12; r <= 19; ++r) {
    for (int c = 15; c <= 66; ++c) {
      unsigned char ch = ' ';
      if (r == 12 || r == 19) ch = 0xCD;
      if (c == 15 || c == 66) ch = 0xBA;
      if (r == 12 && c == 15) ch = 0xC9;
      if (r == 12 && c == 66) ch = 0xBB;
      if (r == 19 && c == 15) ch = 0xC8;
      if (r == 19 && c == 66) ch = 0xBC;
      if (r == 12 && c == 35) ch = 0xB5;
      if (r == 12 && c == 47) ch = 0xC6;
      if (r == 12 && c > 35 && c < 47) ch = ' ';
      ui::Cell want{ch, window};
      for (const auto& [row, column, colour, text] : dialog.lines) {
        const int offset = c - column;
        if (row == r && offset >= 0 && offset < static_cast<int>(std::strlen(text))) {
          want = ui::Cell{static_cast<unsigned char>(text[offset]), colour};
        }
      }
      EXPECT_EQ(screen.At(r, c), want) << dialog.what << " at " << r << "," << c;
    }
  }
}

TEST(Recovery, EachRouteShowsItsDialogExactly) {
  const ui::Colour blink{31, 2}, text{11, 2};
  const DialogCase file_opening{"file opening",
                                {{12, 37, blink, "  ERROR"},
                                 {14, 19, text, "TRADEPAL Has Encountered A File Opening Error"},
                                 {16, 18, text, "       Please Check Your Configuration"},
                                 {18, 18, blink, "          Press Any Key To Continue"}}};
  const DialogCase compare_first{"compare first",
                                 {{12, 37, blink, "  ERROR"},
                                  {14, 19, text, "TRADEPAL Has Encountered A File Opening Error"},
                                  {16, 18, text, "Compare Collections Before Choosing This Option"},
                                  {18, 18, blink, "           Press Any Key To Continue"}}};
  const DialogCase printer_error{"printer",
                                 {{12, 37, blink, "  ERROR"},
                                  {14, 19, text, "   TRADEPAL Has Encountered A Printer Error"},
                                  {15, 18, text, "     Please Check That Your Printer Is On,    "},
                                  {16, 18, text, "        Loaded With Paper, And On Line        "},
                                  {18, 18, blink, "           Press Any Key To Continue"}}};
  struct Case {
    std::vector<ui::Key> keys;
    const DialogCase& dialog;
    bool printer_fails;
  };
  const Case cases[] = {
      {{"4", "3"}, file_opening, false},        // the alternate catalogue "?" cannot be opened
      {{"2", "3", "1"}, compare_first, false},  // a swap list viewed before any comparison
      {{"2", "3", "4"}, compare_first, false},  // and one printed before any comparison
      {{"2", "3", "3"}, printer_error, true},   // the printer is off
  };
  for (const Case& c : cases) {
    test::Harness h;
    h.WriteDefaultSettings();
    if (c.printer_fails) {
      test::WriteFile(h.dir / "HOME.SWP", std::string(57, 'h'));
      h.printer.fail_at_line = 1;
    }
    for (const ui::Key& key : c.keys) h.keys.Add(key);
    h.keys.Pause();
    bool shown = false;
    h.keys.Do([&] {
      ExpectDialog(h.screen, c.dialog);
      shown = true;
    });
    h.keys.Add("k");
    ASSERT_FALSE(h.Run());
    EXPECT_TRUE(shown) << c.dialog.what;
  }
}

}  // namespace
}  // namespace tp
