// SPDX-License-Identifier: MIT
// The swap-list browser through the whole program: the list screens, the window's moves on
// lists of 3, 9, 10, 19 and 30 records, a list viewed before any comparison, Esc.
#include <gtest/gtest.h>

#include <cstdio>

#include "support/Harness.h"
#include "support/MenuProbe.h"
#include "support/ScreenText.h"
#include "support/SwapRecords.h"
#include "swap/SwapListBrowser.h"
#include "ui/Key.h"

namespace tp {
namespace {

using test::CatalogueEntry;
namespace keys = ui::keys;
namespace fs = std::filesystem;

// Two digits keep the names equally long up to 99, which TopShown relies on when it reads the
// number; a count of 0 gives an empty list.
std::vector<CatalogueEntry> Numbered(int count) {
  std::vector<CatalogueEntry> out;
  for (int n = 1; n <= count; ++n) {
    char name[24];
    std::snprintf(name, sizeof name, "FILE%02d.ZIP", n);
    out.push_back(
        test::Entry(name, "DISK " + std::to_string(n), 100u, "number " + std::to_string(n)));
  }
  return out;
}

// The number of the record on the window's first row, from its name ("FILE07.ZIP": 7).
int TopShown(const ui::Screen& screen) {
  const std::string name = screen.RowText(8, 10, 21);
  // 0 stands for a row with no such record, for example when a dialog or menu is showing instead
  // of the list.
  return name.starts_with("FILE") ? std::stoi(name.substr(4, 2)) : 0;
}

// The program with the default settings and HOME.SWP holding `records` records, at the
// print/view menu; then "1" (HOME.SWP) and the given keys.
struct Browse {
  // A negative count leaves HOME.SWP absent, while 0 writes it empty. Nothing runs yet, so a test
  // can still add files or keys before h.Run().
  explicit Browse(int records, std::vector<ui::Key> then = {}, const char* view_key = "1") {
    h.WriteDefaultSettings();
    if (records >= 0) test::WriteFile(h.dir / "HOME.SWP", test::SwapBytes(Numbered(records)));
    h.keys.Add({"2", "3", view_key});
    for (const ui::Key& key : then) h.keys.Add(key);
  }
  // Runs the script; after every key of `moves`, notes the record on the first row.
  std::vector<int> TopsAfter(const std::vector<ui::Key>& moves) {
    std::vector<int> tops;
    // Notes the first drawing, before any move, so the result has one entry more than moves. The
    // callbacks hold tops by reference and are run by h.Run() below, while it still exists.
    h.keys.Do([&] { tops.push_back(TopShown(h.screen)); });
    for (const ui::Key& key : moves) {
      h.keys.Add(key);
      h.keys.Do([&] { tops.push_back(TopShown(h.screen)); });
    }
    // Esc leaves the list, so after the run the screen shows the menu it was opened from.
    h.keys.Add(keys::kEsc);
    h.Run();
    return tops;
  }
  test::Harness h;
};

TEST(SwapBrowser, FormatsRowsUnderTheHeadings) {
  const CatalogueEntry entry = test::Entry("GAME.EXE", "SHAREWARE 3", 123456u, "A game of chance");
  const std::string bytes = test::SwapBytes(entry);
  // The row is formatted from a view into bytes, which therefore has to be a named string that
  // outlives the call.
  const std::string row =
      swap::FormatSwapRow({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  EXPECT_EQ(row, "GAME.EXE       A game of chance                   SHAREWARE 3");
  // The description starts 15 characters in and the disk name 50 in; its 11 characters bring the
  // row to 61.
  ASSERT_EQ(row.size(), 61u);
}

TEST(SwapBrowser, ShowsEachListWithItsTitle) {
  // No Esc is scripted, so the list is still on the screen when it is checked.
  Browse home(3);
  home.h.Run();
  EXPECT_TRUE(test::ScreenMatchesFixture(home.h.screen, "swapview_home_3"));

  Browse visitor(-1, {}, "2");
  // Written after the constructor but before Run, since Browse itself only makes HOME.SWP.
  test::WriteFile(visitor.h.dir / "VISITOR.SWP", test::SwapBytes(Numbered(12)));
  visitor.h.Run();
  EXPECT_EQ(visitor.h.screen.RowText(5, 30, 50), "\xB5 VISITOR SWAP LIST \xC6");
  // Record 1 stands on row 8, so row 16 is the ninth and last row of the window, though the list
  // has twelve records.
  EXPECT_EQ(visitor.h.screen.RowText(16, 10, 70),
            "FILE09.ZIP     number 9                           DISK 9     ");
}

TEST(SwapBrowser, MovesTheWindowWithinTheList) {
  struct Case {
    int records;
    std::vector<ui::Key> moves;
    std::vector<int> tops;  // first drawing, then after each move
  };
  // The window has nine rows, so its furthest top is N - 8, and at least 1: 22 for 30 records, 11
  // for 19, 2 for 10. Page keys move by nine and stop at the ends: from 19 in a list of 30, Page
  // Down gives 22, not 28; from 4, Page Up gives 1.
  const Case cases[] = {
      {30,
       {keys::kPageDown, keys::kPageDown, keys::kPageDown, keys::kPageDown},
       {1, 10, 19, 22, 22}},
      {30,
       {keys::kEnd, keys::kPageUp, keys::kPageUp, keys::kPageUp, keys::kPageUp},
       {1, 22, 13, 4, 1, 1}},
      {30, {keys::kDown, keys::kUp, keys::kUp, keys::kHome}, {1, 2, 1, 1, 1}},
      // Page Down one record before the rule's boundary (top N - 18): nine more.
      {19, {keys::kPageDown, keys::kPageDown}, {1, 10, 11}},
      {30,
       {keys::kDown, keys::kDown, keys::kDown, keys::kDown, keys::kDown, keys::kDown, keys::kDown,
        keys::kDown, keys::kDown, keys::kDown, keys::kDown, keys::kPageDown},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 21}},
      {10, {keys::kDown, keys::kDown, keys::kUp, keys::kEnd, keys::kPageUp}, {1, 2, 2, 1, 2, 1}},
      {9, {keys::kDown, keys::kEnd, keys::kPageDown}, {1, 1, 1, 1}},
      // Fewer than nine: the furthest position is record 1, never below it.
      {3, {keys::kEnd, keys::kPageDown, keys::kDown, keys::kUp, keys::kPageUp}, {1, 1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.records) + " records");
    // A new program for each case, so that no window position carries over from the one before.
    Browse run(c.records);
    EXPECT_EQ(run.TopsAfter(c.moves), c.tops);
    EXPECT_EQ(test::MenuShown(run.h.screen), ui::MenuId::kPrintViewMenu);
  }
}

TEST(SwapBrowser, IgnoresOtherKeysWithoutASound) {
  // Twelve records are more than the window holds, so a key wrongly taken as a move would show.
  Browse run(12);
  std::string before;
  run.h.keys.Do([&] { before = run.h.screen.ToText(); });
  run.h.keys.Add({"a", "7", keys::kEnter, keys::kF1, keys::kLeft});
  // Compared during the run, because the Esc that follows takes the list off the screen.
  run.h.keys.Do([&] { EXPECT_EQ(run.h.screen.ToText(), before); });
  run.h.keys.Add(keys::kEsc);
  run.h.Run();
  EXPECT_EQ(run.h.speaker.beeps, 0);
  // Looking through the list must leave its file as it was, byte for byte.
  EXPECT_EQ(test::ReadFile(run.h.dir / "HOME.SWP"), test::SwapBytes(Numbered(12)));
}

TEST(SwapBrowser, AnAbsentOrEmptyListAsksForAComparisonFirst) {
  for (const bool empty_file : {false, true}) {
    SCOPED_TRACE(empty_file ? "empty" : "absent");
    // No key follows the choice of the list, so the dialog is still up when the rows are read.
    Browse dialog(empty_file ? 0 : -1);
    dialog.h.Run();
    EXPECT_EQ(dialog.h.screen.RowText(16, 18, 64),
              "Compare Collections Before Choosing This Option");
    EXPECT_EQ(dialog.h.screen.RowText(5, 32, 49).find("SWAP LIST"), std::string::npos);

    // The blank answers the dialog, which leads back to the swap-shop menu, one level above the
    // print/view menu.
    Browse menu(empty_file ? 0 : -1, {" "});
    menu.h.Run();
    EXPECT_EQ(test::MenuShown(menu.h.screen), ui::MenuId::kSwapShopMenu);
    // Holds for both cases: an absent list is not created by the attempt, and the empty file is
    // gone afterwards.
    EXPECT_FALSE(fs::exists(menu.h.dir / "HOME.SWP"));
  }
}

TEST(SwapBrowser, AListThatCannotBeOpenedAsksForAComparisonFirst) {
  // -1 keeps the name HOME.SWP free for the folder made next.
  Browse run(-1);
  std::filesystem::create_directories(run.h.dir / "HOME.SWP");  // a folder cannot be opened
  std::string dialog, title;
  // The rows are copied while the dialog is up; the blank scripted after this closes it before Run
  // returns.
  run.h.keys.Do([&] {
    dialog = run.h.screen.RowText(16, 18, 64);
    title = run.h.screen.RowText(5, 32, 49);
  });
  run.h.keys.Add(" ");
  run.h.Run();
  EXPECT_EQ(dialog, "Compare Collections Before Choosing This Option");
  EXPECT_EQ(title.find("SWAP LIST"), std::string::npos);
  EXPECT_EQ(test::MenuShown(run.h.screen), ui::MenuId::kSwapShopMenu);
}

TEST(SwapBrowser, AListThatLinksToNothingAsksForAComparisonFirstAndStays) {
  Browse run(-1, {" "});
  // The folder exists but the file the link names does not, so opening the list in a mode that
  // creates files would leave one there.
  fs::create_directory(run.h.dir / "elsewhere");
  fs::create_symlink(run.h.dir / "elsewhere" / "HOME.SWP", run.h.dir / "HOME.SWP");
  run.h.Run();
  EXPECT_EQ(test::MenuShown(run.h.screen), ui::MenuId::kSwapShopMenu);
  // Unlike the empty file above, the link is kept, and the empty folder shows that nothing was
  // written through it.
  EXPECT_TRUE(fs::is_symlink(run.h.dir / "HOME.SWP"));
  EXPECT_TRUE(fs::is_empty(run.h.dir / "elsewhere"));
}

}  // namespace
}  // namespace tp
