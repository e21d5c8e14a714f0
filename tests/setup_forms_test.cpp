// SPDX-License-Identifier: MIT
#include "config/SetupForms.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "config/SettingsFile.h"
#include "support/CatalogueBuilder.h"
#include "support/Harness.h"
#include "support/MenuProbe.h"
#include "support/ScreenText.h"
#include "ui/Furniture.h"
#include "ui/Key.h"

namespace tp {
namespace {

namespace fs = std::filesystem;
using ui::keys::kEnter;

// Drives the whole program with scripted keys through the home, visitor and alternative setup
// forms, then checks three places where a value can end up: the screen, the settings in memory and
// the bytes of TRADEPAL.CFG. Run returns false when the key script runs out, so the last key
// decides which screen is left to inspect. That is why many tests run twice, once stopping at the
// form's final prompt and once with the further key that answers it. The file holds seven CR LF
// lines in fixed order, and these default bytes are the baseline for telling a save from none.
const std::string kDefaultBytes =
    "Your Name\r\nC\r\n\\ARKIVAR\\ARKIVAR.DTA\r\nA\r\n\\ARKIVAR.DTA\r\n?\r\n"
    "\\????????\\????????.???\r\n";

bool ShowsMenu(const ui::Screen& screen, ui::MenuId menu) {
  return test::ShowsMenuBoxExactly(screen, menu);
}

// Reads the file from disk rather than the settings in memory, so a value that was changed but not
// saved shows up as a difference between the two.
std::string Cfg(test::Harness& h) {
  return test::ReadFile(h.dir / "TRADEPAL.CFG");
}

// Main menu "3", then the configuration menu's home form with new values for all three.
void HomeFormKeys(test::Harness& h) {
  // Each Enter ends one field, so the third one leaves the program at the form's prompt. The comma
  // and quotes in the name check that the file stores them as typed, without quoting or escaping.
  h.keys.Add({"3", "1"}).Type("Smith, \"J\"").Add(kEnter).Type("D").Add(kEnter);
  h.keys.Type("\\CAT\\HOME.DTA").Add(kEnter);
}

TEST(HomeSetupForm, FromTheConfigMenuEditsAndSaves) {
  test::Harness at_prompt;
  at_prompt.WriteDefaultSettings();
  HomeFormKeys(at_prompt);
  EXPECT_FALSE(at_prompt.Run());
  EXPECT_TRUE(test::ScreenMatchesFixture(at_prompt.screen, "forms_home_config"));
  EXPECT_EQ(Cfg(at_prompt), kDefaultBytes);  // nothing saved before the prompt's key

  test::Harness h;
  h.WriteDefaultSettings();
  HomeFormKeys(h);
  h.keys.Add("x");
  EXPECT_FALSE(h.Run());
  EXPECT_TRUE(ShowsMenu(h.screen, ui::MenuId::kConfigMenu));
  EXPECT_EQ(Cfg(h),
            "Smith, \"J\"\r\nD\r\n\\CAT\\HOME.DTA\r\nA\r\n\\ARKIVAR.DTA\r\n?\r\n"
            "\\????????\\????????.???\r\n");
  EXPECT_FALSE(fs::exists(h.dir / config::kNewSettingsFileName));
}

TEST(HomeSetupForm, EnterEverywhereStillWritesTheSevenLines) {
  test::Harness h;
  // The eighth line makes the save visible: no value is edited, so only a rewrite of the file can
  // remove it and leave exactly the default bytes.
  test::WriteFile(h.dir / "TRADEPAL.CFG", kDefaultBytes + "an eighth line\r\n");
  h.keys.Add({"3", "1", kEnter, kEnter, kEnter, "x"});
  EXPECT_FALSE(h.Run());
  EXPECT_EQ(Cfg(h), kDefaultBytes);
}

// Main menu "2", then the swap-shop menu's visitor form.
void SwapShopVisitorKeys(test::Harness& h) {
  h.keys.Add({"2", "1"}).Type("Bob").Add(kEnter).Type("B").Add(kEnter);
  h.keys.Type("\\V\\X.DTA").Add(kEnter);
}

TEST(VisitorSetupForm, FromTheSwapShopStaysInMemory) {
  test::Harness at_prompt;
  at_prompt.WriteDefaultSettings();
  SwapShopVisitorKeys(at_prompt);
  EXPECT_FALSE(at_prompt.Run());
  EXPECT_TRUE(test::ScreenMatchesFixture(at_prompt.screen, "forms_visitor_swapshop"));

  test::Harness h;
  h.WriteDefaultSettings();
  SwapShopVisitorKeys(h);
  h.keys.Add("x");
  EXPECT_FALSE(h.Run());
  EXPECT_TRUE(ShowsMenu(h.screen, ui::MenuId::kSwapShopMenu));
  // The drive and path have changed in memory by now, but leaving the form through the swap-shop
  // menu must not write them to disk.
  EXPECT_EQ(Cfg(h), kDefaultBytes);
  EXPECT_EQ(h.ctx.run.VisitorName, "Bob");
  EXPECT_EQ(h.ctx.run.settings.VisitorDrive, "B");
  EXPECT_EQ(h.ctx.run.settings.VisitorPath, "\\V\\X.DTA");
}

TEST(VisitorSetupForm, ALaterConfigSaveWritesItButNeverTheName) {
  test::Harness h;
  h.WriteDefaultSettings();
  SwapShopVisitorKeys(h);
  // The x answers the visitor form's prompt, 4 goes back to the main menu, and 3 then 1 open the
  // home form. Its three Enters keep the owner's values and the last x saves. All seven settings
  // are written together, so B and \V\X.DTA reach the file from memory, while Bob has no line
  // there.
  h.keys.Add({"x", "4", "3", "1", kEnter, kEnter, kEnter, "x"});
  EXPECT_FALSE(h.Run());
  EXPECT_EQ(Cfg(h),
            "Your Name\r\nC\r\n\\ARKIVAR\\ARKIVAR.DTA\r\nB\r\n\\V\\X.DTA\r\n?\r\n"
            "\\????????\\????????.???\r\n");
}

TEST(VisitorSetupForm, FromTheConfigMenuTheMenuPromptsAndSaves) {
  test::Harness h;
  h.WriteDefaultSettings();
  // The Enter after E ends the drive field and the one after it keeps the path already shown, so
  // the script stops at the prompt with nothing saved.
  h.keys.Add({"3", "2"}).Type("Ann").Add(kEnter).Type("E").Add({kEnter, kEnter});
  EXPECT_FALSE(h.Run());  // at the configuration menu's prompt
  EXPECT_EQ(h.screen.RowText(18, 22, 59), "Press Any Key To Return To Config Menu");
  EXPECT_EQ(h.screen.At(18, 22).colour, (ui::Colour{31, 6}));
  std::string path_field = "\\ARKIVAR.DTA";
  // The label takes 17 columns and the field 32, which together fill columns 17 to 65. The
  // 12-character path therefore needs 20 trailing spaces to match.
  path_field.resize(32, ' ');  // ended with Enter: the final look fills the field
  EXPECT_EQ(h.screen.RowText(17, 17, 65), "Path\\Filename: - " + path_field);
  EXPECT_EQ(Cfg(h), kDefaultBytes);

  test::Harness saved;
  saved.WriteDefaultSettings();
  saved.keys.Add({"3", "2"}).Type("Ann").Add(kEnter).Type("E").Add({kEnter, kEnter, "x"});
  EXPECT_FALSE(saved.Run());
  EXPECT_TRUE(ShowsMenu(saved.screen, ui::MenuId::kConfigMenu));
  // The flag must be back at 0 once the menu has saved, or it would still mark the form as opened
  // from the configuration menu.
  EXPECT_EQ(saved.ctx.run.VisitorSetupFromConfig, 0);
  EXPECT_EQ(Cfg(saved),
            "Your Name\r\nC\r\n\\ARKIVAR\\ARKIVAR.DTA\r\nE\r\n\\ARKIVAR.DTA\r\n?\r\n"
            "\\????????\\????????.???\r\n");
}

TEST(AltSetupForm, FromTheStatsMenuPromptsAndDoesNotSave) {
  test::Harness h;
  h.WriteDefaultSettings();
  h.keys.Add({"1", "3"}).Type("Q").Add(kEnter).Type("\\ANY.DTA").Add(kEnter);
  EXPECT_FALSE(h.Run());
  EXPECT_TRUE(test::ScreenMatchesFixture(h.screen, "forms_alt_stats"));

  test::Harness after;
  after.WriteDefaultSettings();
  // The file must exist before the run, because the key after the prompt starts the statistics on
  // it. Its three numbered entries give the count of 3 checked on row 17.
  test::CatalogueBuilder().AddNumbered(3).WriteTo(after.DriveFile('q', "ANY.DTA"));
  after.keys.Add({"1", "3"}).Type("Q").Add(kEnter).Type("\\ANY.DTA").Add({kEnter, "x"});
  EXPECT_FALSE(after.Run());  // at the end of the statistics of Q:\ANY.DTA
  EXPECT_EQ(after.screen.RowText(12, 37, 44), "  DONE  ");
  EXPECT_EQ(after.screen.RowText(17, 20, 34), " 3     FILES TO");
  // The statistics used Q and \ANY.DTA from memory, yet the file still has its default sixth and
  // seventh lines.
  EXPECT_EQ(Cfg(after), kDefaultBytes);
  EXPECT_EQ(after.ctx.run.settings.AltDrive, "Q");
  EXPECT_EQ(after.ctx.run.settings.AltPath, "\\ANY.DTA");
}

TEST(AltSetupForm, FromTheConfigMenuSavesAndCalculatesNothing) {
  test::Harness h;
  h.WriteDefaultSettings();
  h.keys.Add({"3", "3"}).Type("Z").Add({kEnter, kEnter});
  EXPECT_FALSE(h.Run());
  EXPECT_EQ(h.screen.RowText(18, 20, 61), " Press Any Key To Return To Config Menu   ");
  EXPECT_EQ(h.screen.RowText(14, 19, 46), "    Drive For Alt Files: - Z");

  test::Harness saved;
  saved.WriteDefaultSettings();
  saved.keys.Add({"3", "3"}).Type("Z").Add({kEnter, kEnter, "x"});
  EXPECT_FALSE(saved.Run());
  // The same form opened from the statistics menu goes on to calculate; here the prompt's key must
  // lead straight back to the configuration menu.
  EXPECT_TRUE(ShowsMenu(saved.screen, ui::MenuId::kConfigMenu));  // no statistics window
  EXPECT_EQ(saved.ctx.run.AltSetupFromConfig, 0);
  EXPECT_EQ(Cfg(saved),
            "Your Name\r\nC\r\n\\ARKIVAR\\ARKIVAR.DTA\r\nA\r\n\\ARKIVAR.DTA\r\nZ\r\n"
            "\\????????\\????????.???\r\n");
}

TEST(HomeSetupForm, ValuesLongerThanTheirFieldsShowCutToTheFieldAndStayWhole) {
  // A hand-edited file: a 60-character name, a drive of three letters, a 50-character path.
  const std::string name = "Alexandra Maximiliane von und zu Hohenzollern-Sigmaringen 33";
  const std::string path = "\\ARCHIVES\\NINETEEN-NINETY-ONE\\FLOPPIES\\ARKIVAR.DTA";
  // The lengths are asserted first because the test means something only while both values are
  // longer than their fields on the form.
  ASSERT_EQ(name.size(), 60u);
  ASSERT_EQ(path.size(), 50u);
  const std::string bytes =
      name + "\r\nCDE\r\n" + path + "\r\nA\r\n\\ARKIVAR.DTA\r\n?\r\n\\????????\\????????.???\r\n";
  test::Harness h;
  test::WriteFile(h.dir / "TRADEPAL.CFG", bytes);
  h.keys.Add({"3", "1"});
  EXPECT_FALSE(h.Run());  // the name's field being edited, the others as the panel shows them
  EXPECT_TRUE(test::ScreenMatchesFixture(h.screen, "forms_home_long_values"));

  test::Harness saved;
  test::WriteFile(saved.dir / "TRADEPAL.CFG", bytes);
  saved.keys.Add({"3", "1", kEnter, kEnter, kEnter, "x"});
  EXPECT_FALSE(saved.Run());
  EXPECT_EQ(saved.ctx.run.settings.OwnerName, name);
  EXPECT_EQ(Cfg(saved), bytes);  // Enter keeps each value as it was loaded
}

TEST(VisitorName, IsVisitorAgainAfterARestart) {
  test::Harness h;
  h.WriteDefaultSettings();
  // A directory standing under the new file's name prevents the save from putting its file there,
  // so TRADEPAL.CFG keeps the default values.
  fs::create_directory(h.dir / config::kNewSettingsFileName);  // the save will fail
  SwapShopVisitorKeys(h);
  // Bob, B and \V\X.DTA are in memory when the last x tries to save them along with the home
  // form's values.
  h.keys.Add({"x", "4", "3", "1", kEnter, kEnter, kEnter, "x"});  // home form, failed save
  h.keys.Add({"x", "2"});  // the dialog's key, then the visitor form of the config menu
  EXPECT_FALSE(h.Run());
  EXPECT_EQ(h.ctx.run.VisitorName, "Visitor");
  // The restart loads the settings from the file again, which drops B and \V\X.DTA; the name,
  // which the file never holds, goes back to Visitor.
  EXPECT_EQ(h.ctx.run.settings, run::DefaultSettings());  // the unsaved visitor drive is gone
  EXPECT_EQ(h.screen.RowText(13, 19, 59), "Visitor Name: - Visitor                  ");
}

}  // namespace
}  // namespace tp
