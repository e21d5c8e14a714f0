// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "support/CatalogueBuilder.h"
#include "support/Harness.h"
#include "support/ScreenText.h"
#include "ui/Key.h"
#include "ui/NumberText.h"

namespace tp {
namespace {

namespace fs = std::filesystem;

// Relative to the folder that stands for drive C; it agrees with the drive and path that
// WriteDefaultSettings puts in the settings file.
const char* const kHomeCatalogue = "ARKIVAR/ARKIVAR.DTA";

// Main menu "1", statistics menu "1": the home catalogue, with the given bytes written there
// first (none: the catalogue is not written); then the keys, until they are used up.
std::unique_ptr<test::Harness> Stats(const test::CatalogueBuilder* catalogue,
                                     const std::vector<ui::Key>& keys = {}) {
  auto h = std::make_unique<test::Harness>();
  h->WriteDefaultSettings();
  if (catalogue != nullptr) catalogue->WriteTo(h->DriveFile('c', kHomeCatalogue));
  h->keys.Add({"1", "1"});
  for (const ui::Key& key : keys) h->keys.Add(key);
  // The result is not looked at: the script normally runs out at a wait, so Run gives false, and
  // the screen stays as it was when that key was asked for.
  h->Run();
  return h;
}

// The count line, columns 20 to 58.
std::string CountLine(const ui::Screen& screen) {
  return screen.RowText(17, 20, 58);
}

// Builds the 39 characters of columns 20 to 58. The count is padded to 7, the 15 characters of
// text bring the line to 22, and a figure of 7 ends at 29. A longer figure is cut by the second
// resize: "%68719.48" would reach 31, so its last 8 goes and MEGABYTES starts at its fixed place.
std::string ExpectedCountLine(const std::string& count, const std::string& figure) {
  std::string line = count;
  line.resize(7, ' ');
  line += "FILES TOTALING " + figure;
  line.resize(30, ' ');
  return line + "MEGABYTES";
}

bool ErrorShown(const ui::Screen& screen) {
  return screen.RowText(12, 37, 43) == "  ERROR";
}

// The configuration menu's box, from a run that entered it from the main menu.
void ExpectConfigMenuBox(const ui::Screen& screen) {
  // The expected box comes from a second run rather than a fixture, so a change to the menu needs
  // no edit here. Only rows 12 to 20 and columns 15 to 68 are compared; the rest of the screen may
  // differ between the two runs.
  test::Harness config;
  config.WriteDefaultSettings();
  config.keys.Add({"3"});
  config.Run();
  for (int row = 12; row <= 20; ++row) {
    EXPECT_EQ(screen.RowText(row, 15, 68), config.screen.RowText(row, 15, 68)) << "row " << row;
  }
}

// A megabyte is 1,000,000 bytes here, and the figure is right-aligned in 7 columns with two
// decimals. 5,000 bytes are exactly 0.005 and go up to 0.01, while 4,999 stay at 0.00.
// 9,999,995,000 rounds to 10000.00, which no longer fits 7 columns, so it is written in full after
// a percent sign.
TEST(MegabyteFigure, RoundsExactlyAHalfUp) {
  struct Case {
    std::uint64_t bytes;
    const char* text;
  };
  const Case cases[] = {
      {0, "   0.00"},
      {4999, "   0.00"},
      {5000, "   0.01"},
      {50000, "   0.05"},
      {3000000, "   3.00"},
      {16777216, "  16.78"},
      {4294967296, "4294.97"},
      {9999994999, "9999.99"},
      {9999995000, "%10000.00"},
      {123456785000, "%123456.79"},
      {std::numeric_limits<std::uint64_t>::max(), "%18446744073709.55"},
  };
  for (const Case& c : cases) EXPECT_EQ(ui::MegabyteFigure(c.bytes), c.text) << c.bytes;
}

// A number from zero up has a blank where the minus sign would be, and each number ends in a
// blank. The smallest int64 is tested because its positive counterpart does not fit the type.
TEST(PlainNumberText, WholeNumbersInFullDigits) {
  EXPECT_EQ(ui::PlainNumberText(std::int64_t{0}), " 0 ");
  EXPECT_EQ(ui::PlainNumberText(std::int64_t{4294967296}), " 4294967296 ");
  EXPECT_EQ(ui::PlainNumberText(std::int64_t{-5}), "-5 ");
  EXPECT_EQ(ui::PlainNumberText(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808 ");
}

TEST(Statistics, OneRecordOf50000Bytes) {
  test::CatalogueBuilder b;
  b.Add("README.TXT", "DISK 1", 50000, "Read me first");
  auto h = Stats(&b);
  EXPECT_TRUE(test::ScreenMatchesFixture(h->screen, "stats_one_record"));
}

// 87 bytes are one short of a record and 1 byte is the smallest file that is not empty. Both must
// give the screen of a run without records; an empty file is a different case and ends in the
// error dialog.
TEST(Statistics, FileShorterThanOneRecordShowsNoRecord) {
  for (std::size_t length : {std::size_t{1}, std::size_t{87}}) {
    test::CatalogueBuilder b;
    b.Raw(test::CatalogueRecordBytes({"SHORT.DAT", "D", 7, "x", std::nullopt}).substr(0, length));
    auto h = Stats(&b);
    EXPECT_TRUE(test::ScreenMatchesFixture(h->screen, "stats_short_file")) << length;
  }
}

// Each case builds its own catalogue and states what the finished screen shows: the count line,
// the name of the last record read and a fixture of the full screen.
TEST(Statistics, CountsAndTotals) {
  struct Case {
    const char* what;
    test::CatalogueBuilder catalogue;
    std::string count_line;
    std::string last_name;
    const char* fixture;
  };
  std::vector<Case> cases;
  {
    test::CatalogueBuilder b;
    for (int i = 0; i < 3; ++i) b.Add("MILLION.DAT", "DISK", 1000000, "one million");
    cases.push_back({"three of 1,000,000", b, ExpectedCountLine(" 3 ", "   3.00"), "MILLION.DAT ",
                     "stats_three_millions"});
  }
  {
    // Each addition of 1 rounds back to 2^24 in single precision.
    test::CatalogueBuilder b;
    // 2^24 + 1 lies halfway between two single precision values, 2^24 and 2^24 + 2, and the tie
    // goes to the even one, 2^24. The count still rises with each record, to 6.
    b.Add("BIG.DAT", "DISK", 16777216, "2^24 bytes");
    for (int i = 0; i < 5; ++i) b.Add("ONE.DAT", "DISK", 1, "one byte");
    cases.push_back({"2^24 then five of 1", b, ExpectedCountLine(" 6 ", "  16.78"), "ONE.DAT     ",
                     "stats_total_stays_at_2p24"});
  }
  {
    // Sixteen of FF FF FF FF (2^32 each in single precision) make 2^36, where single
    // precision steps by 8,192: each 4,000 after them rounds back. The figure is 68719.48
    // (68719.52 if the total were exact), its last digit under MEGABYTES.
    test::CatalogueBuilder b;
    // The small size must stay under 4,096, half the step at 2^36, or the additions would start to
    // move the total.
    for (int i = 0; i < 16; ++i) b.Add("HUGE.DAT", "DISK", 0xFFFFFFFF, "four gigabytes");
    for (int i = 0; i < 10; ++i) b.Add("SMALL.DAT", "DISK", 4000, "four thousand");
    cases.push_back({"sixteen of 2^32 - 1 then ten of 4,000", b,
                     ExpectedCountLine(" 26 ", "%68719.48"), "SMALL.DAT   ",
                     "stats_total_at_2p36"});
  }
  {
    // 200 bytes: two whole records; the 24 bytes after them are neither counted nor shown.
    test::CatalogueBuilder b;
    // 2 x 88 + 24 = 200. The 24 bytes hold the third record's whole name but end before its size,
    // so SECOND.DAT as the last name shows that the partial record was not displayed. The sizes of
    // the two whole records add up to 300 bytes, which is 0.00.
    b.Add("FIRST.DAT", "DISK", 100, "first");
    b.Add("SECOND.DAT", "DISK", 200, "second");
    b.Raw(
        test::CatalogueRecordBytes({"THIRD.DAT", "DISK", 900000, "", std::nullopt}).substr(0, 24));
    cases.push_back(
        {"200 bytes", b, ExpectedCountLine(" 2 ", "   0.00"), "SECOND.DAT  ", "stats_200_bytes"});
  }
  {
    // The largest size; a shorter size after it leaves no digits of it behind.
    test::CatalogueBuilder b;
    // In single precision 2^32 - 1 becomes 2^32, and adding 7 leaves it there, so the figure is
    // 4294.97.
    b.Add("HUGE.DAT", "DISK", 0xFFFFFFFF, "four gigabytes");
    b.Add("TINY.DAT", "DISK", 7, "seven bytes");
    cases.push_back({"2^32 - 1 then 7", b, ExpectedCountLine(" 2 ", "4294.97"), "TINY.DAT    ",
                     "stats_largest_then_small"});
  }
  for (const Case& c : cases) {
    auto h = Stats(&c.catalogue);
    EXPECT_EQ(CountLine(h->screen), c.count_line) << c.what;
    // The name field is 12 wide, so shorter names are expected with their trailing blanks.
    EXPECT_EQ(h->screen.RowText(13, 33, 44), c.last_name) << c.what;
    EXPECT_EQ(h->screen.RowText(12, 37, 44), "  DONE  ") << c.what;
    EXPECT_EQ(h->screen.RowText(18, 23, 59), "Press Any Key To Return To Stats Menu") << c.what;
    EXPECT_FALSE(ErrorShown(h->screen)) << c.what;
    EXPECT_TRUE(test::ScreenMatchesFixture(h->screen, c.fixture)) << c.what;
  }
  // This relies on the largest-then-small case being the last one in the list. The size 4294967295
  // has ten digits, so the blanks after the 7 show that the longer number was overwritten.
  auto tiny = Stats(&cases.back().catalogue);
  EXPECT_EQ(tiny->screen.RowText(14, 19, 46), "FILE SIZE   =  7            ");
}

TEST(Statistics, SecondRunStartsFromZero) {
  test::CatalogueBuilder b;
  b.Add("README.TXT", "DISK 1", 50000, "Read me first");
  // The blank answers the prompt that ends the first run and returns to the statistics menu, where
  // "1" starts the second. Totals carried over would show 2 files and 0.10 instead of the
  // one-record screen.
  auto h = Stats(&b, {" ", "1"});
  EXPECT_TRUE(test::ScreenMatchesFixture(h->screen, "stats_one_record"));
}

TEST(Statistics, DescriptionTooLongInRecordTwoEndsInTheConfigMenu) {
  test::CatalogueBuilder b;
  b.Add("GOOD.DAT", "DISK", 10, "fine");
  // A description holds at most 30 bytes, so a length of 31 makes this record fail to decode after
  // a good one has been read.
  b.Add({"BAD.DAT", "DISK", 20, "too long", 31});
  b.Add("LATER.DAT", "DISK", 30, "never shown");
  auto dialog = Stats(&b);
  EXPECT_TRUE(test::ScreenMatchesFixture(dialog->screen, "stats_file_error"));

  auto after_key = Stats(&b, {" "});
  ExpectConfigMenuBox(after_key->screen);
  // A catalogue with a bad record must survive the error, unlike the empty one in the next test,
  // which is gone afterwards.
  EXPECT_TRUE(fs::exists(after_key->DriveFile('c', kHomeCatalogue)));
}

// Each setup must end in the same error dialog and leave no catalogue file behind, even where an
// empty one existed before. The visitor swap list is gone afterwards when the catalogue's folder
// exists, and stays when the drive or folder is missing.
TEST(Statistics, CatalogueThatCannotBeUsed) {
  enum class Setup { kMissing, kEmpty, kNoDrive, kNoFolder };
  struct Case {
    const char* what;
    Setup setup;
    const char* menu_key;  // statistics menu: "1" home, "2" visitor
    bool visitor_list_stays;
  };
  const Case cases[] = {
      {"missing home catalogue", Setup::kMissing, "1", false},
      {"missing visitor catalogue", Setup::kMissing, "2", false},
      {"empty home catalogue", Setup::kEmpty, "1", false},
      {"no such drive", Setup::kNoDrive, "1", true},
      {"no such folder", Setup::kNoFolder, "1", true},
  };
  for (const Case& c : cases) {
    // The state before the run: the catalogue as the case has it, and a visitor swap list.
    auto prepare = [&c](test::Harness& h) {
      // Called once for each of the two harnesses, so that both runs start from the same files and
      // keys.
      h.WriteDefaultSettings();
      const fs::path catalogue =
          c.menu_key[0] == '1' ? h.DriveFile('c', kHomeCatalogue) : h.DriveFile('a', "ARKIVAR.DTA");
      switch (c.setup) {
        case Setup::kMissing:
          // Only the file is missing here; its folder must exist, or the case would turn into
          // kNoFolder or kNoDrive.
          fs::create_directories(catalogue.parent_path());
          break;
        case Setup::kEmpty:
          test::WriteFile(catalogue, "");
          break;
        // Nothing is created: DriveFile only forms a path, so drive C has no folder under drives/.
        case Setup::kNoDrive:
          break;
        case Setup::kNoFolder:
          fs::create_directories(h.dir / "drives" / "c");
          break;
      }
      // Only the file's presence is checked after the run, not its contents.
      test::WriteFile(h.dir / "VISITOR.SWP", std::string(57, 'v'));
      h.keys.Add({"1", c.menu_key});
      return catalogue;
    };
    test::Harness dialog;
    const fs::path catalogue = prepare(dialog);
    dialog.Run();
    EXPECT_TRUE(test::ScreenMatchesFixture(dialog.screen, "stats_file_error")) << c.what;
    EXPECT_FALSE(fs::exists(catalogue)) << c.what;
    EXPECT_EQ(fs::exists(dialog.dir / "VISITOR.SWP"), c.visitor_list_stays) << c.what;

    // A fresh run with one more key, since the first one ended at the dialog when its script ran
    // out.
    test::Harness after_key;
    prepare(after_key);
    after_key.keys.Add(" ");
    after_key.Run();
    ExpectConfigMenuBox(after_key.screen);
  }
}

}  // namespace
}  // namespace tp

namespace tp {
namespace {

// A display whose every frame is due: each frame it is shown must be a state the
// record-by-record run passes through (the count and the record's name agree).
class EveryFrameDisplay final : public ui::Presenter {
 public:
  // Looks only at frames that show READING and a numbered name, so menus, the finished screen and
  // an empty name field are passed over. For FILE0042.DAT the digits at 4 to 7 give 42, which must
  // equal the count. The count's digits start at column 21, after the sign's blank, and four
  // columns are enough for the 2,000 records used.
  void Present(const ui::Screen& screen) override {
    if (screen.RowText(12, 37, 44) != " READING") return;
    const std::string name = screen.RowText(13, 33, 44);
    const std::string count = screen.RowText(17, 21, 24);
    if (name.rfind("FILE", 0) != 0) return;
    ++frames;
    if (std::stoi(name.substr(4, 4)) != std::stoi(count)) ++inconsistent;
  }
  // Without this the program could skip frames, and fewer states between records would be checked.
  bool FrameDue() override { return true; }
  int frames = 0;
  int inconsistent = 0;
};

TEST(Statistics, FramesOfALongRunShowTheRecordBeingRead) {
  test::Harness h;
  h.WriteDefaultSettings();
  test::CatalogueBuilder catalogue;
  catalogue.AddNumbered(2000);
  catalogue.WriteTo(h.DriveFile('c', "ARKIVAR/ARKIVAR.DTA"));
  EveryFrameDisplay display;
  h.screen.SetPresenter(&display);
  h.keys.Add({"1", "1"});
  h.Run();
  // Guards the next check, which would also pass if no frame had been looked at.
  EXPECT_GE(display.frames, 5);
  EXPECT_EQ(display.inconsistent, 0);
  EXPECT_EQ(h.screen.RowText(13, 33, 44), test::NumberedName(2000).substr(0, 12));
}

}  // namespace
}  // namespace tp
