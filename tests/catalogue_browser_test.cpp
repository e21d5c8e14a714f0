// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/CatalogueBrowser.h"
#include "support/CatalogueBuilder.h"
#include "support/Harness.h"
#include "support/ScreenText.h"
#include "ui/Key.h"

namespace tp {
namespace {

namespace k = ui::keys;

// Checks the catalogue browser by feeding it scripted keys and reading back the screen it leaves.
// Most tests run the whole program through Browse: a catalogue is written to the harness's drive
// C, the keys are queued, and the run stops when they are used up, so the screen shows the state
// after the last key. TopShown and ErrorShown then read the position and the error dialog from
// fixed cells. The titles test calls BrowseCatalogue directly, and two others prepare their own
// harness because they need an unusual file or a change between keys.
const char* const kHomeCatalogue = "ARKIVAR/ARKIVAR.DTA";

// The whole program with the home catalogue written and the keys main "4", ARKVIEW "1" and
// then the given ones; runs until the keys are used up.
std::unique_ptr<test::Harness> Browse(const test::CatalogueBuilder& catalogue,
                                      const std::vector<ui::Key>& keys) {
  auto h = std::make_unique<test::Harness>();
  h->WriteDefaultSettings();
  catalogue.WriteTo(h->DriveFile('c', kHomeCatalogue));
  // The two menu keys must come before the test's own keys, as they are what opens the home
  // listing.
  h->keys.Add({"4", "1"});
  for (const ui::Key& key : keys) h->keys.Add(key);
  h->Run();
  return h;
}

// The record number shown on the window's first row (0 when it is blank).
int TopShown(const ui::Screen& screen) {
  // Row 8 is the window's first row and columns 10 to 21 hold the 12-character file name.
  // FILE0022.DAT gives 22; a name that does not begin with FILE gives 0 as well.
  const std::string name = screen.RowText(8, 10, 21);
  if (name.rfind("FILE", 0) != 0) return 0;
  return std::stoi(name.substr(4, 4));
}

// Looks for the dialog's heading in its own seven cells, so text elsewhere on the screen does not
// count.
bool ErrorShown(const ui::Screen& screen) {
  return screen.RowText(12, 37, 43) == "  ERROR";
}

test::CatalogueBuilder Numbered(int count) {
  test::CatalogueBuilder b;
  b.AddNumbered(count);
  return b;
}

TEST(CatalogueBrowser, FirstScreenOfHomeListing) {
  auto h = Browse(Numbered(30), {});
  // Compares against a stored screen, with no key pressed after the listing opens.
  EXPECT_TRUE(test::ScreenMatchesFixture(h->screen, "browse_home_30"));
}

TEST(CatalogueBrowser, KeysMoveTheWindowByTheirRules) {
  struct Case {
    const char* what;
    int records;
    std::vector<ui::Key> keys;
    int top;
  };
  // The window has nine rows, so the furthest top is N - 8, or 1 for nine records or fewer: 22 for
  // 30 records, 2 for 10. Page keys move by nine and are held to that range, which gives 1, 10,
  // 19, 22 going down and 22, 13, 4, 1 going up.
  const std::vector<Case> cases = {
      {"30: Page Down once", 30, {k::kPageDown}, 10},
      {"30: Page Down twice", 30, {k::kPageDown, k::kPageDown}, 19},
      {"30: Page Down three times", 30, {k::kPageDown, k::kPageDown, k::kPageDown}, 22},
      {"30: Page Down four times",
       30,
       {k::kPageDown, k::kPageDown, k::kPageDown, k::kPageDown},
       22},
      {"30: Page Up once from 22", 30, {k::kEnd, k::kPageUp}, 13},
      {"30: Page Up twice from 22", 30, {k::kEnd, k::kPageUp, k::kPageUp}, 4},
      {"30: Page Up three times from 22", 30, {k::kEnd, k::kPageUp, k::kPageUp, k::kPageUp}, 1},
      {"30: Page Up four times from 22",
       30,
       {k::kEnd, k::kPageUp, k::kPageUp, k::kPageUp, k::kPageUp},
       1},
      {"30: Down, Down, Up", 30, {k::kDown, k::kDown, k::kUp}, 2},
      {"30: End, Down at the bottom", 30, {k::kEnd, k::kDown}, 22},
      {"30: End, Home", 30, {k::kEnd, k::kHome}, 1},
      {"30: Up at the top", 30, {k::kUp}, 1},
      {"18: Page Down goes to the furthest position", 18, {k::kPageDown}, 10},
      // One record before the rule's boundary (top N - 18): nine more, not the furthest.
      {"19: Page Down from the start", 19, {k::kPageDown}, 10},
      {"30: Down 11 times, Page Down",
       30,
       {k::kDown, k::kDown, k::kDown, k::kDown, k::kDown, k::kDown, k::kDown, k::kDown, k::kDown,
        k::kDown, k::kDown, k::kPageDown},
       21},
      {"10: Down once", 10, {k::kDown}, 2},
      {"10: Down twice", 10, {k::kDown, k::kDown}, 2},
      {"10: End", 10, {k::kEnd}, 2},
      {"10: End, Up", 10, {k::kEnd, k::kUp}, 1},
      {"10: End, Page Up", 10, {k::kEnd, k::kPageUp}, 1},
      {"9: Down", 9, {k::kDown}, 1},
      {"9: End", 9, {k::kEnd}, 1},
      {"9: Page Down", 9, {k::kPageDown}, 1},
      {"3: End stays at record 1", 3, {k::kEnd}, 1},
      {"3: Page Down stays at record 1", 3, {k::kPageDown}, 1},
      {"3: Down, Up, Page Up, Home", 3, {k::kDown, k::kUp, k::kPageUp, k::kHome}, 1},
  };
  for (const Case& c : cases) {
    // Every case gets a fresh program, so no position carries over from the case before.
    auto h = Browse(Numbered(c.records), c.keys);
    EXPECT_EQ(TopShown(h->screen), c.top) << c.what;
    EXPECT_FALSE(ErrorShown(h->screen)) << c.what;
    EXPECT_EQ(h->speaker.beeps, 0) << c.what;
  }
}

TEST(CatalogueBrowser, ShortListShowsBlankRowsAndSurvivesEnd) {
  // With three records the furthest top is 1, so neither key may move the window and the rows
  // below the third stay blank.
  auto h = Browse(Numbered(3), {k::kEnd, k::kPageDown});
  EXPECT_TRUE(test::ScreenMatchesFixture(h->screen, "browse_three_records"));
}

TEST(CatalogueBrowser, KeysWithoutARuleChangeNothing) {
  struct Case {
    // The keys in before set the position; those in ignored must then leave the screen as it was.
    const char* what;
    std::vector<ui::Key> before;
    std::vector<ui::Key> ignored;
  };
  const std::vector<Case> cases = {
      {"letters, digits, Enter, F1, Left, Right, control keys",
       {k::kDown},
       {"a", "7", k::kEnter, k::kF1, k::kLeft, k::kRight, "\x01", k::kBackspace}},
      {"Up at the top", {}, {k::kUp}},
      {"Down at the bottom", {k::kEnd}, {k::kDown}},
  };
  for (const Case& c : cases) {
    // Two runs are compared: one stops after the positioning keys, the other goes on with the
    // ignored ones. An empty difference means that not one cell changed.
    auto before = Browse(Numbered(30), c.before);
    std::vector<ui::Key> keys = c.before;
    keys.insert(keys.end(), c.ignored.begin(), c.ignored.end());
    auto h = Browse(Numbered(30), keys);
    EXPECT_EQ(test::DifferingCells(h->screen, before->screen), "") << c.what;
    EXPECT_EQ(h->speaker.beeps, 0) << c.what;
  }
}

TEST(CatalogueBrowser, EscReturnsToTheArkviewMenuWithTheBoardRestored) {
  // The reference screen is the ARKVIEW menu reached with "4" alone. The second run goes on into
  // the listing, pages down and leaves with Esc, and must end on the same cells.
  test::Harness menu;
  menu.WriteDefaultSettings();
  menu.keys.Add({"4"});
  menu.Run();
  auto h = Browse(Numbered(30), {k::kPageDown, k::kEsc});
  EXPECT_EQ(test::DifferingCells(h->screen, menu.screen), "");
}

TEST(CatalogueBrowser, PartialLastRecordIsOneMoreRow) {
  test::CatalogueBuilder b;
  b.AddNumbered(9);
  // Half of an 88-byte record after nine whole ones. It counts as the tenth, so End puts the top
  // at 10 - 8 = 2 and the partial record on the ninth row, screen row 16.
  b.Raw(test::CatalogueRecordBytes({"PARTIAL.DAT", "DISKX", 1, "cut short", std::nullopt})
            .substr(0, 44));
  auto h = Browse(b, {k::kEnd});
  EXPECT_EQ(TopShown(h->screen), 2);
  // 44 bytes hold the name and the disk name; the description's bytes are zeros.
  EXPECT_EQ(h->screen.RowText(16, 10, 70),
            "PARTIAL.DAT " + std::string(3 + 30 + 5, ' ') + "DISKX      ");
}

TEST(CatalogueBrowser, BadDescriptionFailsWhenItScrollsIntoView) {
  test::CatalogueBuilder b;
  b.AddNumbered(11);
  // This is record 12, with a description length of 31 where 30 is the most allowed.
  b.Add({"BAD.DAT", "DISK", 1, "too long", 31});
  b.AddNumbered(5);
  // Two steps down show records 3 to 11, just short of the bad one; the third step shows 4 to 12
  // and brings it onto the last row.
  auto two_down = Browse(b, {k::kDown, k::kDown});
  EXPECT_EQ(TopShown(two_down->screen), 3);
  EXPECT_FALSE(ErrorShown(two_down->screen));

  auto three_down = Browse(b, {k::kDown, k::kDown, k::kDown});
  EXPECT_TRUE(ErrorShown(three_down->screen));
  // The list screen stays around the dialog, the rows above the failing one as drawn anew.
  EXPECT_EQ(three_down->screen.RowText(8, 10, 21), "FILE0004.DAT");

  // A separate run with main key "3" supplies the expected picture: after a key at the error
  // dialog, rows 12 to 20 must match what that choice shows.
  test::Harness config;
  config.WriteDefaultSettings();
  config.keys.Add({"3"});
  config.Run();
  auto after_key = Browse(b, {k::kDown, k::kDown, k::kDown, " "});
  for (int row = 12; row <= 20; ++row) {
    EXPECT_EQ(after_key->screen.RowText(row, 15, 68), config.screen.RowText(row, 15, 68)) << row;
  }
}

// Beyond 2^24 records every record number is still its own: End shows the last nine records,
// each once, and Up moves by exactly one. (A sparse file: the records before are zeros.)
TEST(CatalogueBrowser, PositionsBeyond2To24RecordsAreExact) {
  // The furthest top is then 2^24 + 1 = 16,777,217, the first whole number that a single-precision
  // float cannot hold. A position kept in one would land on the record before.
  constexpr std::int64_t kRecords = (std::int64_t{1} << 24) + 9;
  test::CatalogueBuilder last;
  for (int i = 1; i <= 9; ++i) last.Add("LAST" + std::to_string(i) + ".DAT", "DISK", 1);
  auto browse = [&last](const std::vector<ui::Key>& keys) {
    auto h = std::make_unique<test::Harness>();
    h->WriteDefaultSettings();
    const std::filesystem::path path = h->DriveFile('c', kHomeCatalogue);
    test::WriteFile(path, "");
    // Extends the empty file to 2^24 records of 88 bytes, about 1.4 GB that reads as zeros. The
    // nine named records are appended after it, so they are numbers 2^24 + 1 to 2^24 + 9.
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(kRecords - 9) * 88);
    std::ofstream(path, std::ios::binary | std::ios::app) << last.Bytes();
    h->keys.Add({"4", "1"});
    for (const ui::Key& key : keys) h->keys.Add(key);
    h->Run();
    return h;
  };
  auto end = browse({k::kEnd});
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(end->screen.RowText(8 + i, 10, 21), "LAST" + std::to_string(i + 1) + ".DAT   ") << i;
  }
  auto up = browse({k::kEnd, k::kUp});
  // The expected name is twelve NUL characters, not blanks. The record's description length is
  // zero too, so it is drawn without the error dialog.
  EXPECT_EQ(up->screen.RowText(8, 10, 21), std::string(12, '\0'));  // record 2^24: zeros
  EXPECT_EQ(up->screen.RowText(9, 10, 21), "LAST1.DAT   ");
  EXPECT_EQ(up->screen.RowText(16, 10, 21), "LAST8.DAT   ");
  EXPECT_FALSE(ErrorShown(up->screen));
}

TEST(CatalogueBrowser, TitlesOfTheThreeListings) {
  struct Case {
    catalogue::CatalogueListing listing;
    // The start moves left as the title grows: lengths of 24, 27 and 29 end at columns 52, 53 and
    // 54.
    int column;
    std::string title;
  };
  const Case cases[] = {
      {catalogue::CatalogueListing::kHome, 29, "\xB5 HOME ARKIVAR LISTING \xC6"},
      {catalogue::CatalogueListing::kVisitor, 27, "\xB5 VISITOR ARKIVAR LISTING \xC6"},
      {catalogue::CatalogueListing::kAlternate, 26, "\xB5 ALTERNATE ARKIVAR LISTING \xC6"},
  };
  for (const Case& c : cases) {
    test::Harness h;
    Numbered(2).WriteTo(h.DriveFile('c', "alt/alt.dta"));
    // Queued before the call because BrowseCatalogue returns on Esc. The checks below still find
    // the listing, so putting the earlier screen back is not its work.
    h.keys.Add(k::kEsc);
    // The path is given in capitals with backslashes while the file was made as alt/alt.dta, so
    // the test also depends on the drive matching names regardless of case.
    catalogue::BrowseCatalogue(h.ctx, "C", "\\ALT\\ALT.DTA", c.listing);
    const int last = c.column + static_cast<int>(c.title.size()) - 1;
    EXPECT_EQ(h.screen.RowText(5, c.column, last), c.title) << c.column;
    // The first and last characters of the title have a colour of their own, different from the
    // text between them.
    EXPECT_EQ(h.screen.At(5, c.column).colour, (ui::Colour{1, 3})) << c.column;
    EXPECT_EQ(h.screen.At(5, c.column + 1).colour, (ui::Colour{15, 3})) << c.column;
    EXPECT_EQ(h.screen.At(5, last).colour, (ui::Colour{1, 3})) << c.column;
    EXPECT_EQ(TopShown(h.screen), 1) << c.column;
  }
}

}  // namespace
}  // namespace tp

namespace tp {
namespace {

// Whether a key draws the window again is seen by changing the file between two keys: a
// drawing reads the records afresh, a key that draws nothing leaves the old rows.
TEST(CatalogueBrowser, WhichKeysDrawTheWindowAgain) {
  struct Case {
    const char* what;
    std::vector<ui::Key> before;
    ui::Key key;
    bool draws;
  };
  const std::vector<Case> cases = {
      {"Home at the top", {}, k::kHome, true},
      {"Page Up at the top", {}, k::kPageUp, true},
      {"End at the furthest position", {k::kEnd}, k::kEnd, true},
      {"Page Down at the furthest position", {k::kEnd}, k::kPageDown, true},
      {"Up at the top", {}, k::kUp, false},
      {"Down at the furthest position", {k::kEnd}, k::kDown, false},
      {"a letter", {}, "x", false},
  };
  for (const Case& c : cases) {
    test::Harness h;
    h.WriteDefaultSettings();
    const auto path = h.DriveFile('c', kHomeCatalogue);
    Numbered(30).WriteTo(path);
    h.keys.Add({"4", "1"});
    for (const ui::Key& key : c.before) h.keys.Add(key);
    // Runs between the keys before it and the key under test, when the old rows are already on the
    // screen.
    h.keys.Do([&] {
      test::CatalogueBuilder renamed;
      // Again 30 records, so the top and the furthest position stay valid and the names are the
      // only thing that can differ.
      for (int i = 1; i <= 30; ++i) renamed.Add("NEW" + std::to_string(i), "DISK", 1);
      renamed.WriteTo(path);
    });
    h.keys.Add(c.key);
    h.Run();
    // NEW in the first row means the key read the file again; FILE there means the old rows were
    // left standing.
    EXPECT_EQ(h.screen.RowText(8, 10, 12) == "NEW", c.draws) << c.what;
  }
}

}  // namespace
}  // namespace tp
