// SPDX-License-Identifier: MIT
// Comparing collections through the whole program: the swap lists written byte for byte, the
// progress dialog, and what is left after a failure.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>

#include "support/AsNobody.h"
#include "support/Harness.h"
#include "support/MenuProbe.h"
#include "support/ScreenText.h"
#include "support/SwapRecords.h"
#include "swap/Comparison.h"
#include "ui/Furniture.h"

namespace tp {
namespace {

using test::CatalogueBytes;
using test::CatalogueEntry;
using test::SwapBytes;
namespace fs = std::filesystem;

std::vector<CatalogueEntry> Named(std::initializer_list<const char*> names) {
  std::vector<CatalogueEntry> out;
  int disk = 1;
  for (const char* name : names) {
    out.push_back(test::Entry(name, "DISK " + std::to_string(disk),
                              1000u * static_cast<unsigned>(disk), std::string("about ") + name));
    ++disk;
  }
  return out;
}

// The default settings, a home and a visitor catalogue, and stale swap lists from before;
// then swap-shop "2" and the given keys.
struct Comparison {
  // A visitor catalogue of std::nullopt does not exist.
  Comparison(const std::string& home, const std::optional<std::string>& visitor,
             std::initializer_list<ui::Key> after = {}) {
    h.WriteDefaultSettings();
    test::WriteFile(h.dir / "HOME.SWP", std::string(57 * 3, 'h'));
    test::WriteFile(h.dir / "VISITOR.SWP", std::string(57 * 3, 'v'));
    fs::create_directories(home_path.parent_path());
    test::WriteFile(home_path, home);
    fs::create_directories(visitor_path.parent_path());
    if (visitor) test::WriteFile(visitor_path, *visitor);
    h.keys.Add({"2", "2"});
    h.keys.Add(after);
    h.Run();
  }
  bool Has(const char* list) const { return fs::exists(h.dir / list); }
  std::string List(const char* list) const { return test::ReadFile(h.dir / list); }

  test::Harness h;
  fs::path home_path = h.DriveFile('C', "ARKIVAR/ARKIVAR.DTA");
  fs::path visitor_path = h.DriveFile('A', "ARKIVAR.DTA");
};

struct ListCase {
  const char* what;
  std::vector<CatalogueEntry> home, visitor;
  std::vector<CatalogueEntry> visitor_list, home_list;  // VISITOR.SWP and HOME.SWP
};

TEST(Comparison, WritesBothListsByteForByte) {
  const auto ace = Named({"A", "C", "E"});
  const auto bcd = Named({"B", "C", "D"});
  const auto ca = Named({"C", "A"});
  const auto ac = Named({"A", "C"});
  const auto aab = Named({"A", "A", "B"});
  const std::vector<CatalogueEntry> upper = {test::Entry("README.TXT"), test::Entry("GAME .EXE")};
  const std::vector<CatalogueEntry> lower = {test::Entry("readme.txt"), test::Entry("GAME  .EXE")};
  // A record that is found is never decoded, so a DescLength above 30 does not matter there.
  const std::vector<CatalogueEntry> bad_length = {test::Entry("A", "DISK 1", 1, "x", 31)};
  const ListCase cases[] = {
      {"in order", ace, bcd, {ace[0], ace[2]}, {bcd[0], bcd[2]}},
      {"identical", ace, ace, {}, {}},
      {"case and blanks differ", upper, lower, upper, lower},
      // The first pass finds C over A, then looks A up from record 2 (C): not met.
      {"home out of order", ca, ac, {ca[1]}, {ac[0]}},
      {"a duplicate the visitor lacks", aab, Named({"B"}), {aab[0], aab[1]}, {}},
      {"a duplicate the visitor has", aab, Named({"A", "C"}), {aab[2]}, {Named({"A", "C"})[1]}},
      // A run of one name is passed as a whole on both sides, however long on either.
      {"a duplicate the home catalogue has", Named({"A"}), aab, {}, {aab[2]}},
      {"found records with a bad description length", bad_length, bad_length, {}, {}},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.what);
    Comparison run(CatalogueBytes(c.home), CatalogueBytes(c.visitor));
    ASSERT_TRUE(run.Has("VISITOR.SWP") && run.Has("HOME.SWP"));
    EXPECT_EQ(run.List("VISITOR.SWP"), SwapBytes(c.visitor_list));
    EXPECT_EQ(run.List("HOME.SWP"), SwapBytes(c.home_list));
  }
}

TEST(Comparison, PartialRecordsEndTheWalk) {
  const auto abc = Named({"A", "B", "C"});
  // An inner catalogue of one partial record: its first read is short, nothing is found.
  Comparison short_visitor(CatalogueBytes(abc), CatalogueBytes(Named({"A"})).substr(0, 50));
  EXPECT_EQ(short_visitor.List("VISITOR.SWP"), SwapBytes(abc));
  EXPECT_EQ(short_visitor.List("HOME.SWP"), "");

  // An outer catalogue with a partial last record (the visitor's, in the second pass): it
  // is never looked up or written, and the total is not whole.
  Comparison short_outer(CatalogueBytes(Named({"B"})), CatalogueBytes(abc).substr(0, 88 * 2 + 50));
  EXPECT_EQ(short_outer.List("VISITOR.SWP"), "");
  EXPECT_EQ(short_outer.List("HOME.SWP"), SwapBytes(abc[0]));
  EXPECT_EQ(short_outer.h.screen.RowText(16, 17, 64),
            "Comparing Visitor File # - 2     OF - 2.57 Files");
}

TEST(Comparison, CopiesDescriptionsToTheirLengthAndSizesUnchanged) {
  const std::vector<CatalogueEntry> home = {
      test::Entry("BIG.ZIP", "ARCHIVE 7", 0xFFFFFFFFu, "HELLO garbage after it", 5),
      test::Entry("ODD.ZIP", "ARCHIVE 8", (1u << 24) + 1, "", 0),
      test::Entry("FULL.ZIP", "ARCHIVE 9", 0x01020304u, std::string(30, 'x'), 30),
  };
  Comparison run(CatalogueBytes(home), CatalogueBytes(Named({"A"})));
  const std::string list = run.List("VISITOR.SWP");
  ASSERT_EQ(list.size(), 57u * 3);
  EXPECT_EQ(list.substr(23, 34), std::string("HELLO") + std::string(25, ' ') + "\xFF\xFF\xFF\xFF");
  EXPECT_EQ(list.substr(57 + 23, 34), std::string(30, ' ') + std::string("\x01\x00\x00\x01", 4));
  EXPECT_EQ(list, SwapBytes(home));
}

TEST(Comparison, ShowsItsProgressAndWaitsForTheClosingKey) {
  Comparison run(CatalogueBytes(Named({"A", "C", "E"})), CatalogueBytes(Named({"B", "C", "D"})));
  EXPECT_TRUE(test::ScreenMatchesFixture(run.h.screen, "compare_done"));

  // A key typed ahead answers the prompt; the swap-shop menu comes back in a clear box.
  Comparison typed_ahead(CatalogueBytes(Named({"A"})), CatalogueBytes(Named({"B"})), {" "});
  EXPECT_EQ(test::MenuShown(typed_ahead.h.screen), ui::MenuId::kSwapShopMenu);
}

TEST(Comparison, RecordCountTextShowsPartialRecordsAsAFraction) {
  EXPECT_EQ(swap::RecordCountText(250 * 88, 88), " 250 ");
  EXPECT_EQ(swap::RecordCountText(100, 88), " 1.14 ");
  EXPECT_EQ(swap::RecordCountText(1, 88), " 0.01 ");
  EXPECT_EQ(swap::RecordCountText(88 * 4 + 87, 88), " 4.99 ");
  EXPECT_EQ(swap::RecordCountText(88ull * 20000000 + 44, 88), " 20000000.50 ");
}

bool ShowsFileOpeningError(const ui::Screen& screen) {
  return screen.RowText(14, 19, 63) == "TRADEPAL Has Encountered A File Opening Error" &&
         screen.RowText(16, 18, 55) == "       Please Check Your Configuration";
}

TEST(Comparison, AMissingOrEmptyVisitorCatalogueLeavesNeitherList) {
  for (const std::optional<std::string>& visitor :
       {std::optional<std::string>(), std::optional<std::string>("")}) {
    SCOPED_TRACE(visitor ? "empty" : "missing");
    Comparison dialog(CatalogueBytes(Named({"A"})), visitor);
    EXPECT_TRUE(ShowsFileOpeningError(dialog.h.screen));

    Comparison run(CatalogueBytes(Named({"A"})), visitor, {" "});
    EXPECT_FALSE(run.Has("VISITOR.SWP"));
    EXPECT_FALSE(run.Has("HOME.SWP"));
    EXPECT_FALSE(fs::exists(run.visitor_path));
    EXPECT_EQ(test::MenuShown(run.h.screen), ui::MenuId::kConfigMenu);
  }
}

// The one failure the run kept, as its line on standard error.
std::string KeptFailure(const Comparison& run) {
  const std::vector<run::FailureEntry>& kept = run.h.ctx.failures.Entries();
  EXPECT_EQ(kept.size(), 1u);
  return kept.empty() ? "" : run::FailureLine(kept.front());
}

TEST(Comparison, AFailureLeavesWhatItsPassHadWritten) {
  std::vector<CatalogueEntry> bad = Named({"B", "D", "F"});
  bad[1].desc_length = 31;  // not found, so decoded: a failure
  const std::string reason = "description length 31 above 30 at record 2";

  // In the second pass: HOME.SWP as far as written, VISITOR.SWP deleted by the route.
  Comparison second(CatalogueBytes(Named({"A", "C"})), CatalogueBytes(bad), {" "});
  EXPECT_FALSE(second.Has("VISITOR.SWP"));
  EXPECT_EQ(second.List("HOME.SWP"), SwapBytes(bad[0]));
  EXPECT_EQ(test::MenuShown(second.h.screen), ui::MenuId::kConfigMenu);
  EXPECT_EQ(KeptFailure(second), "tradepal: comparing the collections: A:\\ARKIVAR.DTA (" +
                                     second.visitor_path.string() + "): " + reason);

  // In the first pass: neither list.
  Comparison first(CatalogueBytes(bad), CatalogueBytes(Named({"A"})));
  EXPECT_TRUE(ShowsFileOpeningError(first.h.screen));
  EXPECT_FALSE(first.Has("VISITOR.SWP"));
  EXPECT_FALSE(first.Has("HOME.SWP"));
  EXPECT_EQ(KeptFailure(first), "tradepal: comparing the collections: C:\\ARKIVAR\\ARKIVAR.DTA (" +
                                    first.home_path.string() + "): " + reason);

  // A visitor record that fails comes before a home record that fails: the first pass meets
  // the home record first, and nothing is left.
  std::vector<CatalogueEntry> bad_home = Named({"A", "C", "E"});
  bad_home[2].desc_length = 31;
  Comparison both(CatalogueBytes(bad_home), CatalogueBytes(bad));
  EXPECT_FALSE(both.Has("VISITOR.SWP"));
  EXPECT_FALSE(both.Has("HOME.SWP"));
  EXPECT_EQ(KeptFailure(both), "tradepal: comparing the collections: C:\\ARKIVAR\\ARKIVAR.DTA (" +
                                   both.home_path.string() +
                                   "): description length 31 above 30 at record 3");
}

TEST(Comparison, ACatalogueOutOfOrderIsNotedInTheFailureLog) {
  struct Case {
    const char* what;
    std::vector<CatalogueEntry> home, visitor;
    const char* noted;  // the catalogue named, or none
    const char* note;
  };
  const Case cases[] = {
      {"in order", Named({"A", "B", "B", "C"}), Named({"B", "D"}), nullptr, ""},
      {"home", Named({"A", "C", "B"}), Named({"B", "D"}), "C:\\ARKIVAR\\ARKIVAR.DTA",
       "record 3 (\"B           \") comes before record 2 (\"C           \")"},
      {"visitor", Named({"A", "C"}), Named({"D", "B"}), "A:\\ARKIVAR.DTA",
       "record 2 (\"B           \") comes before record 1 (\"D           \")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Comparison run(CatalogueBytes(c.home), CatalogueBytes(c.visitor), {" "});
    EXPECT_EQ(test::MenuShown(run.h.screen), ui::MenuId::kSwapShopMenu);
    const auto& kept = run.h.ctx.failures.Entries();
    if (c.noted == nullptr) {
      EXPECT_TRUE(kept.empty());
      continue;
    }
    const fs::path& path = c.noted[0] == 'C' ? run.home_path : run.visitor_path;
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(run::FailureLine(kept.front()),
              std::string("tradepal: comparing the collections: ") + c.noted + " (" +
                  path.string() + "): not in name order: " + c.note +
                  "; the swap lists may hold files the other side has (sort it with "
                  "tradepal-catalogue sort)");
  }
}

// A display whose every frame is due, which at its first frame under the given heading (row 14)
// changes a catalogue as another program could.
class ChangeAtFirstFrame final : public ui::Presenter {
 public:
  ChangeAtFirstFrame(std::string heading, std::function<void()> change)
      : heading_(std::move(heading)), change_(std::move(change)) {}
  void Present(const ui::Screen& screen) override {
    if (change_ && screen.RowText(14, 24, 57).starts_with(heading_)) {
      std::exchange(change_, nullptr)();
    }
  }
  bool FrameDue() override { return true; }

 private:
  std::string heading_;
  std::function<void()> change_;
};

TEST(Comparison, ACatalogueThatChangesWhileItRunsIsAFailure) {
  const std::string first = "Generating Swap List For Visitor", second = "     Generating Your";
  struct Case {
    const char* what;
    bool in_order;  // else the home catalogue's first two records are swapped: the two passes
    const std::string& heading;
    bool home_changes, shorter;
    const char* lengths;
    int names = 9000;  // of which each catalogue holds two in three
  };
  const Case cases[] = {
      {"one walk, the visitor's cut", true, first, false, true,
       "(528000 bytes at its start, now 264000)"},
      {"one walk, the home one's longer", true, first, true, false,
       "(528000 bytes at its start, now 536800)"},
      {"first pass, the home one's cut", false, first, true, true,
       "(528000 bytes at its start, now 264000)"},
      {"second pass, the visitor's cut", false, second, false, true,
       "(528000 bytes at its start, now 264000)"},
      // Read whole by the first read, before the cut: only the check at the end sees it.
      {"one walk, the visitor's cut after its one read", true, first, false, true,
       "(88000 bytes at its start, now 44000)", 1500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<CatalogueEntry> home, visitor, home_lacks;
    for (int i = 0; i < c.names; ++i) {
      char name[24];
      std::snprintf(name, sizeof name, "F%07d.DAT", i);
      if (i % 3 != 1) home.push_back(test::Entry(name));
      if (i % 3 != 2) visitor.push_back(test::Entry(name));
      if (i % 3 == 1) home_lacks.push_back(test::Entry(name));
    }
    test::Harness h;
    h.WriteDefaultSettings();
    const fs::path home_path = h.DriveFile('C', "ARKIVAR/ARKIVAR.DTA");
    const fs::path visitor_path = h.DriveFile('A', "ARKIVAR.DTA");
    std::vector<CatalogueEntry> ordered = home;
    if (!c.in_order) std::swap(ordered[0], ordered[1]);
    test::WriteFile(home_path, CatalogueBytes(ordered));
    test::WriteFile(visitor_path, CatalogueBytes(visitor));
    const fs::path& changed = c.home_changes ? home_path : visitor_path;
    ChangeAtFirstFrame display(c.heading, [&] {
      if (c.shorter) {
        ASSERT_EQ(::truncate(changed.c_str(), static_cast<off_t>(fs::file_size(changed) / 2)), 0);
      } else {
        std::ofstream(changed, std::ios::binary | std::ios::app) << std::string(88 * 100, 'x');
      }
    });
    h.screen.SetPresenter(&display);
    h.keys.Add({"2", "2", " "});
    h.Run();

    EXPECT_EQ(test::MenuShown(h.screen), ui::MenuId::kConfigMenu);
    EXPECT_FALSE(fs::exists(h.dir / "VISITOR.SWP"));
    const auto& kept = h.ctx.failures.Entries();
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(run::FailureLine(kept.back()),
              std::string("tradepal: comparing the collections: ") +
                  (c.home_changes ? "C:\\ARKIVAR\\ARKIVAR.DTA (" : "A:\\ARKIVAR.DTA (") +
                  changed.string() + "): cannot read: it changed during the comparison " +
                  c.lengths);
    if (c.heading == first) {
      EXPECT_FALSE(fs::exists(h.dir / "HOME.SWP"));
    } else {
      // The second pass's list as far as it was written, short of the 1501 records of the half
      // that is left: F0000000.DAT, which the lookup from the home catalogue's record 1 (F2)
      // misses, and the first of those the home catalogue lacks.
      const std::string left = test::ReadFile(h.dir / "HOME.SWP");
      EXPECT_GT(left.size(), 0u);
      EXPECT_LT(left.size(), 57u * 1501);
      EXPECT_TRUE(left == (SwapBytes(home[0]) + SwapBytes(home_lacks)).substr(0, left.size()));
    }
  }
}

TEST(Comparison, AListThatCannotBeCreatedTakesTheRoute) {
  // HOME.SWP is a folder: it is neither deleted at the start nor opened by the second pass,
  // which meets it after the whole first pass (whose frames count the home records).
  test::Harness h;
  h.WriteDefaultSettings();
  fs::create_directories(h.dir / "HOME.SWP");
  const auto home = h.DriveFile('C', "ARKIVAR/ARKIVAR.DTA");
  const auto visitor = h.DriveFile('A', "ARKIVAR.DTA");
  fs::create_directories(home.parent_path());
  std::vector<CatalogueEntry> home_records;
  for (int i = 0; i < 300; ++i) home_records.push_back(test::Entry("A" + std::to_string(i)));
  test::WriteFile(home, CatalogueBytes(home_records));
  test::WriteFile(visitor, CatalogueBytes(Named({"B"})));
  struct FirstPassFrames final : ui::Presenter {
    void Present(const ui::Screen& screen) override {
      const auto shown = swap::ProgressShown(screen);
      if (shown && shown->pass == 1) counted = shown->done;
    }
    bool FrameDue() override { return true; }
    std::int64_t counted = 0;
  } frames;
  h.screen.SetPresenter(&frames);
  bool dialog = false;
  h.keys.Add({"2", "2"}).Do([&] { dialog = ShowsFileOpeningError(h.screen); }).Add(" ");
  h.Run();
  EXPECT_TRUE(dialog);
  EXPECT_GT(frames.counted, 0);
  EXPECT_FALSE(fs::exists(h.dir / "VISITOR.SWP"));
  EXPECT_EQ(test::MenuShown(h.screen), ui::MenuId::kConfigMenu);
}

TEST(Comparison, EmptyListsAskForAComparisonWhenViewedAndAreDeleted) {
  struct Case {
    const char* view_key;
    const char* viewed;
    const char* other;
  };
  for (const Case& c :
       {Case{"1", "HOME.SWP", "VISITOR.SWP"}, Case{"2", "VISITOR.SWP", "HOME.SWP"}}) {
    SCOPED_TRACE(c.viewed);
    const std::string same = CatalogueBytes(Named({"A", "C"}));
    Comparison run(same, same, {" ", "3", c.view_key});
    EXPECT_EQ(run.h.screen.RowText(16, 18, 64), "Compare Collections Before Choosing This Option");
    EXPECT_FALSE(run.Has(c.viewed));
    ASSERT_TRUE(run.Has(c.other));
    EXPECT_EQ(run.List(c.other), "");
  }
}

// Bytes this process has read through read calls so far.
std::uint64_t BytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return 0;
}

TEST(Comparison, ReadsEachCatalogueAboutOncePerPass) {
  if (BytesRead() == 0) GTEST_SKIP() << "no /proc/self/io";
  // Every other home name is missing from the visitor: each such lookup steps back one record.
  std::vector<CatalogueEntry> home, visitor;
  for (int i = 0; i < 40000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%07d.DAT", i);
    home.push_back(test::Entry(name));
    if (i % 2 == 0) visitor.push_back(test::Entry(name));
  }
  const std::string home_bytes = CatalogueBytes(home);
  const std::string visitor_bytes = CatalogueBytes(visitor);
  const std::uint64_t before = BytesRead();
  Comparison run(home_bytes, visitor_bytes);
  const std::uint64_t read = BytesRead() - before;
  ASSERT_EQ(run.List("VISITOR.SWP").size(), 57u * 20000);
  const std::uint64_t both = home_bytes.size() + visitor_bytes.size();
  EXPECT_LT(read, both * 2 + both / 10);  // two passes, each over both catalogues
}

// A display whose every frame is due. Row 16 of each frame must be a row the record-by-record
// run shows: the dialog's row as the pass found it, its label and total, then the count after
// some number of its records (each count covers the ones before it, so the last one written
// is enough).
class EveryFrameDisplay final : public ui::Presenter {
 public:
  void Present(const ui::Screen& screen) override {
    const std::string pass = screen.RowText(14, 24, 57);
    if (pass.starts_with("Generating Swap List For Visitor")) {
      frames[0].push_back(screen.RowText(16));
    } else if (pass == "     Generating Your Swap List    ") {
      frames[1].push_back(screen.RowText(16));
    }
  }
  bool FrameDue() override { return true; }
  std::vector<std::string> frames[2];
};

std::string Put(std::string row, int column, const std::string& text) {
  return row.replace(static_cast<std::size_t>(column - 1), text.size(), text);
}

std::int64_t CountIn(const std::string& row, int count_column) {
  return std::stoll(row.substr(static_cast<std::size_t>(count_column)));
}

// In name order the one walk counts the home records as the first pass does, and the second
// pass's texts come at the end; with the home catalogue's first two records swapped the two
// passes count as they go.
TEST(Comparison, EveryFrameOfALongRunIsOneOfTheRecordByRecordRun) {
  for (const bool in_order : {true, false}) {
    SCOPED_TRACE(in_order ? "one walk" : "two passes");
    std::vector<CatalogueEntry> home, visitor;
    for (int i = 0; i < 9000; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "F%07d.DAT", i);
      if (i % 3 != 1) home.push_back(test::Entry(name));
      if (i % 3 != 2) visitor.push_back(test::Entry(name));
    }
    if (!in_order) std::swap(home[0], home[1]);
    test::Harness h;
    h.WriteDefaultSettings();
    test::WriteFile(h.DriveFile('C', "ARKIVAR/ARKIVAR.DTA"), CatalogueBytes(home));
    test::WriteFile(h.DriveFile('A', "ARKIVAR.DTA"), CatalogueBytes(visitor));
    EveryFrameDisplay display;
    h.screen.SetPresenter(&display);
    h.keys.Add({"2", "2"});
    h.Run();

    // The dialog's row 16 from its left to its right edge, as the comparison drew it.
    ui::Screen window(h.keys, h.speaker);
    ui::DrawDialogWindow(window);
    const std::string row = window.RowText(16);
    const std::size_t left = row.find('\xBA'), right = row.find('\xBA', left + 1);
    const auto in_window = [&](const std::string& text) {
      return text.substr(left, right - left + 1);
    };
    const std::string before = row;
    const auto first_pass = [&](std::int64_t n) {
      return Put(Put(Put(before, 18, "Comparing Home File # - "), 47, " OF - 6000 Files"), 41,
                 " " + std::to_string(n) + " ");
    };
    const auto second_pass = [&](std::int64_t n) {
      return Put(
          Put(Put(first_pass(6000), 17, "Comparing Visitor File # - "), 48, "  OF - 6000 Files"),
          43, " " + std::to_string(n) + " ");
    };
    const struct {
      const std::vector<std::string>& frames;
      int count_column;
      std::function<std::string(std::int64_t)> row;
      std::size_t fewest;
    } passes[] = {{display.frames[0], 41, first_pass, 5},
                  {display.frames[1], 43, second_pass, in_order ? 0u : 5u}};
    for (const auto& pass : passes) {
      EXPECT_GE(pass.frames.size(), pass.fewest);
      std::int64_t previous = 0;
      for (const std::string& frame : pass.frames) {
        const std::int64_t n = CountIn(frame, pass.count_column);
        EXPECT_EQ(in_window(frame), in_window(pass.row(n)));
        EXPECT_GT(n, previous);
        EXPECT_LE(n, 6000);
        previous = n;
      }
    }
    EXPECT_EQ(in_window(h.screen.RowText(16)), in_window(second_pass(6000)));
    EXPECT_EQ(h.screen.RowText(12, 36, 46), "   DONE!   ");
  }
}

// A swap list that cannot be deleted (a read-only folder, as nobody) is never written through
// a link, nor waited on as a FIFO: the route, and what was there stays as it was.
TEST(Comparison, AListLeftAsALinkOrFifoIsNeitherWrittenThroughNorWaitedOn) {
  for (const bool fifo : {false, true}) {
    SCOPED_TRACE(fifo ? "FIFO" : "link");
    test::Harness h;
    h.WriteDefaultSettings();
    test::TempDir elsewhere;
    test::WriteFile(elsewhere / "precious", "precious");
    test::GiveToNobody(elsewhere / "precious");
    fs::permissions(elsewhere.path(), static_cast<fs::perms>(0755));
    if (fifo) {
      ASSERT_EQ(::mkfifo((h.dir / "VISITOR.SWP").c_str(), 0666), 0);
      test::GiveToNobody(h.dir / "VISITOR.SWP");
    } else {
      fs::create_symlink(elsewhere / "precious", h.dir / "VISITOR.SWP");
    }
    const fs::file_type type = fs::symlink_status(h.dir / "VISITOR.SWP").type();
    fs::permissions(h.dir.path(), static_cast<fs::perms>(0755));
    h.keys.Add({"2", "2"});
    const std::optional<int> dialog = test::RunAsNobody([&] {
      h.Run();
      return ShowsFileOpeningError(h.screen) ? 1 : 0;
    });
    if (!dialog) GTEST_SKIP() << "needs root to run as nobody";
    EXPECT_EQ(*dialog, 1);
    EXPECT_EQ(test::ReadFile(elsewhere / "precious"), "precious");
    EXPECT_EQ(fs::symlink_status(h.dir / "VISITOR.SWP").type(), type);
  }
}

// The disk fills while HOME.SWP is written (a small tmpfs as the current directory): the list
// is left with the whole records written before the failure, never a part of one. Whether the
// one walk meets the full disk at its end or, with a list longer than the writer's buffer,
// part way, the second pass meets it again and leaves the list so.
TEST(Comparison, ADiskThatFillsLeavesTheWholeRecordsWritten) {
  const struct {
    int records;
    const char* tmpfs;
  } cases[] = {{4000, "size=512k"}, {6000, "size=640k"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.records);
    test::Harness h;
    if (::geteuid() != 0 || ::mount("tmpfs", h.dir.path().c_str(), "tmpfs", 0, c.tmpfs) != 0) {
      GTEST_SKIP() << "needs root to mount a small tmpfs";
    }
    struct Unmount {
      ~Unmount() { ::umount2(dir.c_str(), MNT_DETACH); }
      fs::path dir;
    } unmount{h.dir.path()};
    h.WriteDefaultSettings();
    test::WriteFile(h.DriveFile('C', "ARKIVAR/ARKIVAR.DTA"), CatalogueBytes(Named({"A"})));
    std::vector<CatalogueEntry> visitor;
    for (int n = 0; n < c.records; ++n) {
      char name[24];
      std::snprintf(name, sizeof name, "F%05d.ZIP", n);
      visitor.push_back(test::Entry(name, "DISK", 1000u, "about it"));
    }
    test::WriteFile(h.DriveFile('A', "ARKIVAR.DTA"), CatalogueBytes(visitor));
    h.keys.Add({"2", "2"});
    h.Run();
    EXPECT_TRUE(ShowsFileOpeningError(h.screen));
    EXPECT_FALSE(fs::exists(h.dir / "VISITOR.SWP"));
    ASSERT_TRUE(fs::exists(h.dir / "HOME.SWP"));
    const std::string left = test::ReadFile(h.dir / "HOME.SWP");
    ASSERT_GT(left.size(), 0u);
    ASSERT_LT(left.size(), visitor.size() * 57);
    EXPECT_EQ(left.size() % 57, 0u);
    EXPECT_EQ(left, SwapBytes(visitor).substr(0, left.size()));
  }
}

// Bytes this process has read through read calls so far, by /proc/PID/io; -1 once it has ended
// (or cannot be seen).
long long BytesReadBy(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return -1;
}

// The tool's compare, run for real, while this process cuts the visitor's catalogue to half its
// length as soon as the tool has read a little of the catalogues: status 1, a message that names
// the catalogue, and no list left in DIR.
TEST(ComparisonTool, ACatalogueCutWhileCompareRunsFailsAndLeavesNoList) {
  constexpr int kRecords = 300000;
  const std::string record = test::CatalogueRecordBytes(test::Entry("F0000000.DAT"));
  std::string home, visitor;
  home.reserve(88u * kRecords);
  visitor.reserve(88u * kRecords);
  for (int i = 0; i < kRecords; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%07d.DAT", i);
    std::string r = record;
    r.replace(1, 12, test::Padded(name, 12));
    if (i % 10 != 1) home += r;
    if (i % 10 != 2) visitor += r;
  }
  test::TempDir dir;
  const fs::path home_path = dir / "home.dta", visitor_path = dir / "visitor.dta";
  for (int attempt = 0; attempt < 4; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    test::WriteFile(home_path, home);
    test::WriteFile(visitor_path, visitor);
    const fs::path out = dir / ("out" + std::to_string(attempt));
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const int err = ::open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int null = ::open("/dev/null", O_RDWR);
      if (err < 0 || null < 0) ::_exit(127);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(err, 2);
      ::execl(TRADEPAL_CATALOGUE_BINARY, TRADEPAL_CATALOGUE_BINARY, "compare", home_path.c_str(),
              visitor_path.c_str(), "--out", out.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Past the first megabyte both catalogues are open and being read.
    bool cut = false;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!cut && std::chrono::steady_clock::now() < give_up) {
      const long long read = BytesReadBy(pid);
      if (read < 0) break;
      if (read >= 1 << 20) {
        ASSERT_EQ(::truncate(visitor_path.c_str(), static_cast<off_t>(visitor.size() / 2)), 0);
        cut = true;
      } else {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    // A comparison that read everything before the cut came (a busy machine) is tried again.
    if (!cut ||
        (WEXITSTATUS(status) == 0 && fs::file_size(out / "HOME.SWP") == 57u * (kRecords / 10))) {
      continue;
    }
    const std::string err = test::ReadFile(dir / "err");
    EXPECT_EQ(WEXITSTATUS(status), 1) << err;
    EXPECT_NE(err.find(visitor_path.string() + ": it changed during the comparison"),
              std::string::npos)
        << err;
    EXPECT_TRUE(fs::is_empty(out));
    return;
  }
  GTEST_SKIP() << "every comparison ended before its catalogue was cut";
}

}  // namespace
}  // namespace tp
