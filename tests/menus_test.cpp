// SPDX-License-Identifier: MIT
// The six menus driven through the whole program with scripted keys.
#include <gtest/gtest.h>

#include <memory>

#include "support/CatalogueBuilder.h"
#include "support/Harness.h"
#include "support/MenuProbe.h"
#include "support/ScreenText.h"
#include "ui/Furniture.h"

namespace tp {
namespace {

using ui::MenuId;
namespace keys = ui::keys;

constexpr MenuId kAllMenus[] = {MenuId::kMainMenu,   MenuId::kStatsMenu,    MenuId::kArkviewMenu,
                                MenuId::kConfigMenu, MenuId::kSwapShopMenu, MenuId::kPrintViewMenu};

// A run with the default settings file, given keys, until the script ends.
struct ProgramRun {
  explicit ProgramRun(const std::vector<ui::Key>& script) {
    h.WriteDefaultSettings();
    for (const ui::Key& key : script) h.keys.Add(key);
    exited = h.Run();
  }
  test::Harness h;
  bool exited = false;
};

std::vector<ui::Key> Keys(const std::string& typed, std::vector<ui::Key> more = {}) {
  std::vector<ui::Key> out;
  for (char ch : typed) out.emplace_back(1, ch);
  out.insert(out.end(), more.begin(), more.end());
  return out;
}

// A test name from a menu and the keys pressed in it ("config54").
std::string TestName(MenuId menu, const std::string& keys) {
  std::string name = test::MenuName(menu);
  std::erase(name, '-');
  return name + keys;
}

class EachMenu : public ::testing::TestWithParam<MenuId> {};

INSTANTIATE_TEST_SUITE_P(Menus, EachMenu, ::testing::ValuesIn(kAllMenus),
                         [](const auto& param_info) {
                           std::string name = test::MenuName(param_info.param);
                           std::erase(name, '-');
                           return name;
                         });

TEST_P(EachMenu, ShowsItsItemsAndHelpPageAndComesBackExactly) {
  const MenuId menu = GetParam();
  const std::string name = test::MenuName(menu);
  ProgramRun shown(Keys(test::PathTo(menu)));
  ASSERT_FALSE(shown.exited);
  EXPECT_EQ(test::MenuShown(shown.h.screen), menu);
  EXPECT_TRUE(test::ScreenMatchesFixture(shown.h.screen, "menu_" + name));

  ProgramRun help(Keys(test::PathTo(menu), {keys::kF1}));
  EXPECT_TRUE(test::ScreenMatchesFixture(help.h.screen, "help_" + name));

  // The key that closes the page is consumed, whatever it is ("5" does not end the program).
  ProgramRun back(Keys(test::PathTo(menu), {keys::kF1, "5"}));
  ASSERT_FALSE(back.exited);
  EXPECT_EQ(test::DifferingCells(back.h.screen, shown.h.screen), "");
  EXPECT_EQ(back.h.speaker.beeps, 0);
}

TEST_P(EachMenu, OtherKeysBeepOnceAndChangeNoCell) {
  const MenuId menu = GetParam();
  ProgramRun before(Keys(test::PathTo(menu)));
  const std::vector<ui::Key> others = {keys::kEsc,
                                       keys::kEnter,
                                       "a",
                                       "6",
                                       "0",
                                       keys::kUp,
                                       keys::kEnd,
                                       keys::FunctionKey(2),
                                       keys::kF1.substr(0, 1),
                                       "\x03",
                                       keys::kBackspace,
                                       keys::FunctionKey(12),
                                       "\xB1",
                                       " "};
  ProgramRun after(Keys(test::PathTo(menu), others));
  ASSERT_FALSE(after.exited);
  EXPECT_EQ(after.h.speaker.beeps, static_cast<int>(others.size()));
  EXPECT_EQ(test::DifferingCells(after.h.screen, before.h.screen), "");
}

// Keys that move between menus; the keys that start operations are covered with the
// operations themselves.
struct Move {
  MenuId from;
  const char* keys;
  std::optional<MenuId> to;  // nullopt: the program ends after Exit's prompt
};

class MenuMoves : public ::testing::TestWithParam<Move> {};

INSTANTIATE_TEST_SUITE_P(Menus, MenuMoves,
                         ::testing::Values(Move{MenuId::kMainMenu, "1", MenuId::kStatsMenu},
                                           Move{MenuId::kMainMenu, "2", MenuId::kSwapShopMenu},
                                           Move{MenuId::kMainMenu, "3", MenuId::kConfigMenu},
                                           Move{MenuId::kMainMenu, "4", MenuId::kArkviewMenu},
                                           Move{MenuId::kMainMenu, "5", std::nullopt},
                                           Move{MenuId::kStatsMenu, "4", MenuId::kMainMenu},
                                           Move{MenuId::kStatsMenu, "5", std::nullopt},
                                           Move{MenuId::kArkviewMenu, "4", MenuId::kMainMenu},
                                           Move{MenuId::kArkviewMenu, "5", std::nullopt},
                                           Move{MenuId::kConfigMenu, "4", MenuId::kMainMenu},
                                           Move{MenuId::kConfigMenu, "5", MenuId::kSwapShopMenu},
                                           Move{MenuId::kConfigMenu, "54", MenuId::kMainMenu},
                                           Move{MenuId::kConfigMenu, "43", MenuId::kConfigMenu},
                                           Move{MenuId::kArkviewMenu, "44", MenuId::kArkviewMenu},
                                           Move{MenuId::kSwapShopMenu, "3", MenuId::kPrintViewMenu},
                                           Move{MenuId::kSwapShopMenu, "4", MenuId::kMainMenu},
                                           Move{MenuId::kSwapShopMenu, "5", std::nullopt},
                                           Move{MenuId::kPrintViewMenu, "5", MenuId::kSwapShopMenu},
                                           Move{MenuId::kPrintViewMenu, "54", MenuId::kMainMenu}),
                         [](const auto& param_info) {
                           return TestName(param_info.param.from, param_info.param.keys);
                         });

TEST_P(MenuMoves, LeadWhereTheTablesSay) {
  const Move& move = GetParam();
  // The exit prompt waits for one more key; give it one so the program ends.
  ProgramRun run(Keys(test::PathTo(move.from) + move.keys, {"x"}));
  if (!move.to) {
    EXPECT_TRUE(run.exited);
    return;
  }
  ASSERT_FALSE(run.exited);
  // The box shows exactly the new menu: nothing of the previous labels survives.
  EXPECT_EQ(test::MenuShown(run.h.screen), *move.to) << move.keys;
  EXPECT_EQ(run.h.speaker.beeps, 1);  // the extra "x"
}

// Keys that start operations, each with the keys the operation itself reads, on a home and a
// visitor catalogue that exist. The alternate catalogue is unset ("?"), so browsing it fails
// into the configuration menu, as the routes say.
struct Operation {
  MenuId from;
  std::vector<ui::Key> keys;
  MenuId to;
  int beeps = 0;  // a drive letter typed into its one-character field beeps
};

std::vector<ui::Key> Then(std::initializer_list<ui::Key> first, const std::string& typed = "",
                          std::initializer_list<ui::Key> rest = {}) {
  std::vector<ui::Key> out(first);
  for (char ch : typed) out.emplace_back(1, ch);
  out.insert(out.end(), rest);
  return out;
}

class OperationKeys : public ::testing::TestWithParam<Operation> {};

const ui::Key kE = keys::kEnter;
// In a script: keys after it arrive only once the program waits (a printout reads and
// discards the keys typed ahead of it).
const ui::Key kPause;

INSTANTIATE_TEST_SUITE_P(
    Menus, OperationKeys,
    ::testing::Values(
        Operation{MenuId::kStatsMenu, {"1", "k"}, MenuId::kStatsMenu},
        Operation{MenuId::kStatsMenu, {"2", "k"}, MenuId::kStatsMenu},
        Operation{MenuId::kStatsMenu, Then({"3"}, "C\r\\ARKIVAR\\ARKIVAR.DTA\r", {"k", "k"}),
                  MenuId::kStatsMenu, 1},
        Operation{MenuId::kArkviewMenu, {"1", keys::kEsc}, MenuId::kArkviewMenu},
        Operation{MenuId::kArkviewMenu, {"2", keys::kEsc}, MenuId::kArkviewMenu},
        Operation{MenuId::kArkviewMenu, {"3", "k"}, MenuId::kConfigMenu},
        Operation{MenuId::kConfigMenu, {"1", kE, kE, kE, "k"}, MenuId::kConfigMenu},
        Operation{MenuId::kConfigMenu, {"2", kE, kE, kE, "k"}, MenuId::kConfigMenu},
        Operation{MenuId::kConfigMenu, {"3", kE, kE, "k"}, MenuId::kConfigMenu},
        Operation{MenuId::kSwapShopMenu, {"1", kE, kE, kE, "k"}, MenuId::kSwapShopMenu},
        Operation{MenuId::kSwapShopMenu, {"2", "k"}, MenuId::kSwapShopMenu},
        Operation{MenuId::kPrintViewMenu, {"1", keys::kEsc}, MenuId::kPrintViewMenu},
        Operation{MenuId::kPrintViewMenu, {"2", keys::kEsc}, MenuId::kPrintViewMenu},
        Operation{MenuId::kPrintViewMenu, {"3", kPause, "k"}, MenuId::kPrintViewMenu},
        Operation{MenuId::kPrintViewMenu, {"4", kPause, "k"}, MenuId::kPrintViewMenu}),
    [](const auto& param_info) {
      return TestName(param_info.param.from, param_info.param.keys.front());
    });

TEST_P(OperationKeys, RunTheirOperationAndComeBackWhereTheTablesSay) {
  const Operation& op = GetParam();
  test::Harness h;
  h.WriteDefaultSettings();
  test::CatalogueBuilder()
      .Add("A.TXT", "DISK1", 10)
      .Add("C.TXT", "DISK1", 20)
      .Add("E.TXT", "DISK2", 30)
      .WriteTo(h.DriveFile('c', "ARKIVAR/ARKIVAR.DTA"));
  test::CatalogueBuilder()
      .Add("B.TXT", "VDISK", 1)
      .Add("C.TXT", "VDISK", 2)
      .Add("D.TXT", "VDISK", 3)
      .WriteTo(h.DriveFile('a', "ARKIVAR.DTA"));
  // The print/view menu is reached after a comparison, so that both lists hold records.
  const std::string path =
      op.from == MenuId::kPrintViewMenu ? std::string("22k3") : test::PathTo(op.from);
  for (char ch : path) h.keys.Add(ui::Key(1, ch));
  for (const ui::Key& key : op.keys) key.empty() ? h.keys.Pause() : h.keys.Add(key);
  ASSERT_FALSE(h.Run());
  EXPECT_EQ(test::MenuShown(h.screen), op.to);
  // The operation's window is gone: the whole screen is the title screen with the menu.
  EXPECT_TRUE(test::ScreenMatchesFixture(h.screen, std::string("menu_") + test::MenuName(op.to)));
  EXPECT_EQ(h.speaker.beeps, op.beeps);
}

TEST(Exit, DeletesEachSwapListThatExistsAndWaitsForAKey) {
  for (const bool both : {true, false}) {
    test::Harness h;
    h.WriteDefaultSettings();
    if (both) test::WriteFile(h.dir / "HOME.SWP", std::string(57, 'h'));
    test::WriteFile(h.dir / "VISITOR.SWP", std::string(57, 'v'));
    h.keys.Add("5");
    ASSERT_FALSE(h.Run());
    EXPECT_FALSE(std::filesystem::exists(h.dir / "HOME.SWP"));
    EXPECT_FALSE(std::filesystem::exists(h.dir / "VISITOR.SWP"));
    EXPECT_EQ(h.screen.RowText(17, 23, 56), "   Press Any Key To Exit To DOS   ");
    EXPECT_EQ(h.screen.At(17, 23).colour, (ui::Colour{31, 3}));
    EXPECT_EQ(h.screen.At(5, 7).colour, (ui::Colour{14, 3}));  // the frame
    h.keys.Add("q");
  }
  test::Harness h;
  h.WriteDefaultSettings();
  h.keys.Add({"5", "q"});
  ASSERT_TRUE(h.Run());
  for (int r = 1; r <= ui::kRows; ++r) {
    for (int c = 1; c <= ui::kColumns; ++c) {
      ASSERT_EQ(h.screen.At(r, c), (ui::Cell{' ', {15, 0}}));
    }
  }
}

TEST(Exit, SwapListsWithOtherCaseNamesAreTheOnesDeleted) {
  test::Harness h;
  h.WriteDefaultSettings();
  test::WriteFile(h.dir / "home.swp", "x");
  h.keys.Add({"5", "q"});
  ASSERT_TRUE(h.Run());
  EXPECT_FALSE(std::filesystem::exists(h.dir / "home.swp"));
}

}  // namespace
}  // namespace tp
