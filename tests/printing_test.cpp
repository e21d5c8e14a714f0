// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/PrinterDestinations.h"
#include "support/Fixtures.h"
#include "support/Harness.h"
#include "support/MenuProbe.h"
#include "support/ScreenText.h"
#include "support/Spooled.h"
#include "swap/PrinterService.h"
#include "swap/SwapListPrinter.h"
#include "swap/SwapRecord.h"
#include "ui/Key.h"

namespace tp {
namespace {

using test::Harness;

// Sizes that exercise every form of the size picture, in turn.
constexpr std::uint32_t kSizes[] = {0, 1234, 1000000, 16777216, 0xFFFFFFFFu, 99999999, 7654321};

// n swap records: FILEnnnn.ZIP on DISK-nnn, a description, the sizes above in turn.
std::string SwapList(int n) {
  // A record is 57 bytes: 12 of name, 11 of disk, 30 of description and 4 of size. A count of 0 or
  // less gives an empty string, which stands for a list without records.
  std::string bytes;
  for (int i = 1; i <= n; ++i) {
    char name[32], disk[32], description[40];
    std::snprintf(name, sizeof name, "FILE%04d.ZIP", i);
    // The three blanks pad "DISK-001" from 8 to 11 characters. The modulo keeps the number at
    // three digits, so the field keeps its width from record 1000 on.
    std::snprintf(disk, sizeof disk, "DISK-%03d   ", i % 1000);
    // The picture both pads and cuts to 30 characters, so a longer number in the text cannot shift
    // the fields after it.
    std::snprintf(description, sizeof description, "%-30.30s",
                  ("Description of file " + std::to_string(i)).c_str());
    // Record 1 has size 0, record 2 has 1234, and record 8 starts the seven sizes again.
    const std::uint32_t size = kSizes[static_cast<std::size_t>(i - 1) % std::size(kSizes)];
    bytes.append(name, 12);
    bytes.append(disk, 11);
    bytes.append(description, 30);
    // The size is stored low byte first: 1234 is 0x04D2 and becomes D2 04 00 00.
    for (int b = 0; b < 4; ++b) bytes += static_cast<char>((size >> (8 * b)) & 0xFF);
  }
  return bytes;
}

// How a printout differs from a fixture's: the first line that differs.
::testing::AssertionResult PrintoutsMatch(std::string_view bytes, std::string_view expected) {
  if (bytes == expected) return ::testing::AssertionSuccess();
  int line = 1;
  std::size_t at = 0;
  // Stops at the first unequal byte or at the end of the shorter text. A printout that is only cut
  // short is therefore reported at its own length, where the expected text goes on.
  while (at < bytes.size() && at < expected.size() && bytes[at] == expected[at]) {
    if (bytes[at] == '\n') ++line;
    ++at;
  }
  // The line counts from 1 and the byte offset from 0. Both sizes are given because a missing tail
  // and a changed byte look alike from the position alone.
  return ::testing::AssertionFailure() << "differs at line " << line << " (byte " << at << "); got "
                                       << bytes.size() << " bytes, expected " << expected.size();
}

// Compares a printout with tests/fixtures/<name>.prn.
::testing::AssertionResult PrintoutMatchesFixture(const std::string& bytes,
                                                  const std::string& name) {
  return test::MatchesFixture(bytes, name + ".prn", PrintoutsMatch) << " (" << name << ".prn)";
}

// Splits at CR LF only, so a bare line feed stays inside its line. A CR LF at the very end adds no
// empty line, and empty input gives no lines at all.
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < bytes.size();) {
    const std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) {
      // A last line without CR LF gets a visible mark, so a comparison with the expected text
      // fails instead of passing unnoticed.
      lines.push_back(bytes.substr(start) + "<no line end>");
      break;
    }
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Keeps rows 12 to 18 of every frame the program shows (before each key read).
class FrameLog final : public ui::Presenter {
 public:
  void Present(const ui::Screen& screen) override {
    std::string rows;
    // Each row of 80 columns plus its line feed takes 81 characters. Row r, column c is thus at
    // offset (r - 12) * 81 + (c - 1), which the panel check below relies on.
    for (int row = 12; row <= 18; ++row) rows += screen.RowText(row) + "\n";
    frames.push_back(rows);
    // Both lists grow by one entry per call, so an index found in frames also picks the full
    // screen of the same moment.
    screens.push_back(screen.ToText());
  }
  bool FrameDue() override { return false; }

  // The first frame that shows the text, or -1.
  int Find(std::string_view text, int from = 0) const {
    // The search includes the frame at from. A negative from, such as the -1 of an earlier failed
    // search, turns into a huge index and gives -1 again.
    for (std::size_t i = static_cast<std::size_t>(from); i < frames.size(); ++i) {
      if (frames[i].find(text) != std::string::npos) return static_cast<int>(i);
    }
    return -1;
  }
  std::vector<std::string> frames;
  std::vector<std::string> screens;
};

// Find sees rows 12 to 18 only, so both dialog texts have to lie within those rows. Tests also use
// them the other way round, to show that the wrong dialog did not appear.
constexpr std::string_view kPrinterError = "   TRADEPAL Has Encountered A Printer Error";
constexpr std::string_view kCompareFirst = "Compare Collections Before Choosing This Option";

// A whole run at the print/view menu with the default settings and HOME.SWP of n records.
struct PrintRun {
  // A negative record count writes no HOME.SWP, while 0 writes an empty one. The two cases differ
  // for the program, which has to cope with either.
  explicit PrintRun(int records, std::unique_ptr<platform::Printer> printer = nullptr)
      : h(std::move(printer)) {
    h.WriteDefaultSettings();
    if (records >= 0) test::WriteFile(h.dir / "HOME.SWP", SwapList(records));
    // The screen keeps the address of log, a member of this object, so the object has to stay in
    // place while the program runs.
    h.screen.SetPresenter(&log);
    // These two keys lead to the print/view menu, so the keys a test adds afterwards start there.
    h.keys.Add({"2", "3"});
  }
  // Prints a list; the prompt's key is typed after a pause, so the printout sees no key.
  PrintRun& Print(const ui::Key& menu_key) {
    // This only queues keys; nothing is printed before h.Run(). Tests may therefore still write
    // list files or set up the recording printer after calling it.
    h.keys.Add(menu_key).Pause().Add("x");
    return *this;
  }
  // From the print/view menu through the swap-shop menu's visitor form, which sets the
  // visitor's name, and back.
  PrintRun& SetVisitorName(std::string_view name) {
    // The name is typed into the form's field and the Enter keys finish the form. The closing 3 is
    // the swap-shop menu's key for the print/view menu, so a Print can follow directly.
    h.keys.Add({"5", "1"}).Type(name).Add({ui::keys::kEnter, ui::keys::kEnter, ui::keys::kEnter});
    h.keys.Add({"x", "3"});
    return *this;
  }
  std::optional<ui::MenuId> Menu() const { return test::MenuShown(h.screen); }

  Harness h;
  FrameLog log;
};

TEST(Printing, PrintoutsAreExactPages) {
  struct Case {
    int records;
    const char* fixture;
    const char* panel;  // row 14 of the panel, columns 19 to 62
    int pages;
  };
  // A page holds 58 records and the page count is 1 + records / 58. With 57 records that is 1;
  // with exactly 58 it is 2, and the second page has headings and a footer but no records.
  const Case cases[] = {
      {3, "print_3", "Printing Home Swap List..... Page # 1  Of 1 ", 1},
      {57, "print_57", "Printing Home Swap List..... Page # 1  Of 1 ", 1},
      {58, "print_58", "Printing Home Swap List..... Page # 1  Of 2 ", 2},
      {59, "print_59", "Printing Home Swap List..... Page # 1  Of 2 ", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    PrintRun run(c.records);
    run.Print("3");
    EXPECT_FALSE(run.h.Run());
    const test::RecordingPrinter& printer = run.h.printer;
    ASSERT_EQ(printer.jobs.size(), 1u);
    EXPECT_TRUE(PrintoutMatchesFixture(printer.jobs[0], c.fixture));
    EXPECT_EQ(printer.ended, 1);
    EXPECT_EQ(printer.abandoned, 0);

    const std::vector<std::string> lines = Lines(printer.jobs[0]);
    const int full_pages = c.records / 58;
    const int last_page_records = c.records % 58;
    // A full page is 66 lines: 5 of heading, 58 records, a blank, the footer and a blank. The last
    // page stops after its footer. For 59 records: 66 + 5 + 1 + 2 = 74 lines.
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(66 * full_pages + 5 + last_page_records + 2));
    EXPECT_EQ(lines.back(),
              "                                    Page- " + std::to_string(c.pages) + " ");
    // Pages are kept apart by their line count alone at this level. Form feeds come from the
    // destination, and the recording printer adds none.
    EXPECT_EQ(printer.jobs[0].find('\f'), std::string::npos);

    const int panel = run.log.Find("PRINTING!");
    ASSERT_GE(panel, 0);
    // Row 14 is the third row kept, hence 2 * 81; 18 more characters reach column 19, and 44
    // characters end in column 62.
    EXPECT_EQ(run.log.frames[static_cast<std::size_t>(panel)].substr(2 * 81 + 18, 44), c.panel);
    // The search starts at the panel's frame, so this also proves that the finish came after the
    // panel.
    const int done = run.log.Find("   DONE!   ", panel);
    ASSERT_GE(done, 0);
    EXPECT_NE(run.log.frames[static_cast<std::size_t>(done)].find(
                  "Press Any Key To Return To Print/View Menu"),
              std::string::npos);
    EXPECT_EQ(run.Menu(), ui::MenuId::kPrintViewMenu);
    EXPECT_EQ(test::ReadFile(run.h.dir / "HOME.SWP"), SwapList(c.records));  // read only
  }
}

TEST(Printing, PanelTextsAndColours) {
  PrintRun run(59);
  run.Print("4");
  // The list is written after the keys are queued, which is early enough because the program has
  // not started. 116 records fill two pages exactly, so the third page has none.
  test::WriteFile(run.h.dir / "VISITOR.SWP", SwapList(116));  // 1 + 116 / 58 = 3 pages
  EXPECT_FALSE(run.h.Run());
  // The panel as shown while the pages are printed (written once: page 1 throughout), then
  // the finish over it.
  const int panel = run.log.Find("PRINTING!");
  ASSERT_GE(panel, 0);
  const int done = run.log.Find("   DONE!   ", panel);
  ASSERT_GE(done, 0);
  EXPECT_TRUE(
      test::ScreenMatchesFixture(run.log.screens[static_cast<std::size_t>(panel)], "print_panel"));
  EXPECT_TRUE(
      test::ScreenMatchesFixture(run.log.screens[static_cast<std::size_t>(done)], "print_done"));
}

TEST(Printing, EscStopsAtTheNextRecordAndTheNextPrintoutStartsAtPageOne) {
  PrintRun run(100);
  // Two keys that are dropped, no key for 66 more records, then Esc at the 69th record: the
  // 11th of page 2. Then a second, complete printout.
  run.h.keys.Add({"3", "a", "b"}).Idle(66).Add(ui::keys::kEsc).Add("x");
  run.Print("3");
  EXPECT_FALSE(run.h.Run());
  const test::RecordingPrinter& printer = run.h.printer;
  ASSERT_EQ(printer.jobs.size(), 2u);
  EXPECT_TRUE(PrintoutMatchesFixture(printer.jobs[0], "print_esc"));
  const std::vector<std::string> lines = Lines(printer.jobs[0]);
  // 68 records were printed, 58 on page 1 and 10 on page 2. The stopped page still gets its blank
  // line and footer but is not filled up to 66 lines.
  ASSERT_EQ(lines.size(), 66u + 5 + 10 + 2);
  EXPECT_EQ(lines[66 + 5 + 9].substr(0, 14), "  FILE0068.ZIP");
  EXPECT_EQ(lines[66 + 5 + 10], "");
  EXPECT_EQ(lines.back(), "                                    Page- 2 ");
  // A printout stopped with Esc is ended like a complete one, not abandoned, so both count here.
  EXPECT_EQ(printer.ended, 2);

  const std::vector<std::string> second = Lines(printer.jobs[1]);
  // 100 records are 58 on the first page and 42 on the second.
  ASSERT_EQ(second.size(), 66u + 5 + 42 + 2);
  EXPECT_EQ(second[64], "                                    Page- 1 ");
  EXPECT_EQ(second.back(), "                                    Page- 2 ");
  // Had a dropped key been kept for later, it would have reached the prompt or a menu and the key
  // sequence would not have come out even.
  EXPECT_TRUE(run.h.keys.Exhausted());
}

TEST(Printing, TitlesNameBothSides) {
  struct Case {
    swap::SwapListKind kind;
    const char* title;
    const char* label;
    const char* fixture;
  };
  const Case cases[] = {
      {swap::SwapListKind::kHome, "Files That Your Name Needs To Get From Visitor",
       "Printing Home Swap List..... Page #", "print_3"},
      {swap::SwapListKind::kVisitor, "Files That Visitor Needs To Get From Your Name",
       "Printing Visitor Swap List.. Page #", "print_title_visitor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    Harness h;
    // The printing function is called directly here, without the menus, so the names are set in
    // the context by hand.
    test::WriteFile(h.dir / swap::SwapListName(c.kind), SwapList(3));
    h.ctx.run.settings.OwnerName = "Your Name";
    h.ctx.run.VisitorName = "Visitor";
    h.keys.Pause().Add("x");
    swap::PrintSwapList(h.ctx, c.kind);
    ASSERT_EQ(h.printer.jobs.size(), 1u);
    // L is the length of both names together: 9 for the owner and 7 for the visitor. The two lists
    // swap the names' places, which leaves the length and so the column alone.
    EXPECT_EQ(Lines(h.printer.jobs[0]).at(1), std::string(17, ' ') + c.title);  // L = 16: column 18
    // Columns 19 to 53 are the 35 characters of the label, without the page number behind it.
    EXPECT_EQ(h.screen.RowText(14, 19, 53), c.label);
    EXPECT_TRUE(PrintoutMatchesFixture(h.printer.jobs[0], c.fixture));
  }
}

TEST(Printing, VisitorNameIsVisitorAgainAfterAPrinterFailure) {
  PrintRun run(-1);
  test::WriteFile(run.h.dir / "VISITOR.SWP", SwapList(3));
  run.SetVisitorName("Bob");
  run.Print("4");
  run.h.printer.fail_at_line = 11;  // the first line of the second printout
  run.h.printer.fail_once = true;
  run.Print("4");  // the failure; its dialog takes the key
  run.Print("4");
  EXPECT_FALSE(run.h.Run());
  const test::RecordingPrinter& printer = run.h.printer;
  ASSERT_EQ(printer.jobs.size(), 3u);
  EXPECT_EQ(Lines(printer.jobs[0]).at(1),
            std::string(19, ' ') + "Files That Bob Needs To Get From Your Name");
  EXPECT_TRUE(PrintoutMatchesFixture(printer.jobs[0], "print_title_bob"));
  // The second printout was begun but received nothing, so it is recorded as an empty job.
  EXPECT_EQ(printer.jobs[1], "");
  // The first title named Bob; after the failure the name is back to its default, and the title
  // moves from column 20 to column 18.
  EXPECT_TRUE(PrintoutMatchesFixture(printer.jobs[2], "print_title_visitor"));
  EXPECT_EQ(run.Menu(), ui::MenuId::kPrintViewMenu);
}

TEST(Printing, TitleColumnsCentreTheTitle) {
  struct Case {
    std::size_t owner_length, visitor_length;
    int column;
  };
  // The fixed words take 30 columns, so the centre is (50 - L) / 2 + 1. For L = 15, 16 and 17 that
  // is 18.5, 18 and 17.5, and all three give 18: a half goes to the even number. From L = 50 on
  // the column is held at 1.
  const Case cases[] = {{8, 7, 18}, {9, 7, 18}, {10, 7, 18}, {25, 25, 1}, {25, 26, 1}, {40, 40, 1}};
  for (const Case& c : cases) {
    const auto length = static_cast<std::int64_t>(c.owner_length + c.visitor_length);
    SCOPED_TRACE(length);
    EXPECT_EQ(swap::TitleColumn(length), c.column);

    Harness h;
    test::WriteFile(h.dir / "HOME.SWP", SwapList(1));
    const std::string owner(c.owner_length, 'O'), visitor(c.visitor_length, 'V');
    h.ctx.run.settings.OwnerName = owner;
    h.ctx.run.VisitorName = visitor;
    h.keys.Pause().Add("x");
    swap::PrintSwapList(h.ctx, swap::SwapListKind::kHome);
    const std::vector<std::string> lines = Lines(h.printer.jobs.at(0));
    const std::string title = "Files That " + owner + " Needs To Get From " + visitor;
    // The title has 30 + L characters. At L = 50 it fills 80 columns exactly and stays on one
    // line; at L = 51 the visitor's name moves down, and so does every heading line below it.
    if (title.size() <= 80) {
      EXPECT_EQ(lines.at(1), std::string(static_cast<std::size_t>(c.column - 1), ' ') + title);
      EXPECT_EQ(lines.at(3).substr(2, 9), "File Name");
    } else {
      // A piece that would run past column 80 goes to a line of its own.
      EXPECT_EQ(lines.at(1), "Files That " + owner + " Needs To Get From ");
      EXPECT_EQ(lines.at(2), visitor);
      EXPECT_EQ(lines.at(4).substr(2, 9), "File Name");
    }
  }
}

TEST(Printing, SizePictures) {
  struct Case {
    catalogue::FileSizeBytes bytes;
    const char* picture;
  };
  // The bytes are low byte first and the picture is nine columns wide. 9,999,999 just fits;
  // 10000000 would need ten with commas and loses them. Sizes pass through single precision, so
  // 123456789 prints as 123456792 and 99999999 as 100000000. A ten-digit value overflows: it gets
  // a leading % and makes the field wider.
  const Case cases[] = {
      {{0x00, 0x00, 0x00, 0x00}, "        0"},    {{0xD2, 0x04, 0x00, 0x00}, "    1,234"},
      {{0x40, 0x42, 0x0F, 0x00}, "1,000,000"},    {{0x7F, 0x96, 0x98, 0x00}, "9,999,999"},
      {{0x80, 0x96, 0x98, 0x00}, " 10000000"},    {{0x00, 0x00, 0x00, 0x01}, " 16777216"},
      {{0xFF, 0xE0, 0xF5, 0x05}, "100000000"},    {{0x15, 0xCD, 0x5B, 0x07}, "123456792"},
      {{0xFF, 0xFF, 0xFF, 0xFF}, "%4294967296 "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(swap::SizePicture(catalogue::DecodeFileSize(c.bytes)), c.picture);
  }
}

TEST(Printing, PrinterFailureShowsPrinterErrorThenPrintViewMenu) {
  struct Case {
    const char* what;
    int fail_at_line;  // the first heading line, a column heading, a record line, a footer
  };
  const Case cases[] = {{"first heading line", 1},
                        {"page 2 column rules", 71},
                        {"page 2 record line", 72},
                        {"page 1 footer", 64},
                        {"closing footer", 73}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PrintRun run(59);
    run.h.printer.fail_at_line = c.fail_at_line;
    run.h.printer.fail_once = true;
    run.h.keys.Add("3").Pause().Add("x");  // the failing printout and its dialog's key
    run.Print("3");                        // from the print/view menu again: a clean printout
    EXPECT_FALSE(run.h.Run());

    const test::RecordingPrinter& printer = run.h.printer;
    ASSERT_EQ(printer.jobs.size(), 2u);
    const std::string clean =
        test::ReadFile(std::filesystem::path(TRADEPAL_FIXTURES) / "print_59.prn");
    std::size_t kept = 0;  // the lines before the failing one
    for (int line = 1; line < c.fail_at_line; ++line) kept = clean.find('\n', kept) + 1;
    // The failing line leaves no bytes behind, and everything before it has already reached the
    // printer.
    EXPECT_EQ(printer.jobs[0], clean.substr(0, kept));
    EXPECT_EQ(printer.jobs[1], clean);
    // The failed printout is abandoned and not ended; the clean one after it is ended. Each of the
    // two counts is therefore 1.
    EXPECT_EQ(printer.abandoned, 1);
    EXPECT_EQ(printer.ended, 1);

    const int dialog = run.log.Find(kPrinterError);
    ASSERT_GE(dialog, 0);
    EXPECT_TRUE(test::ScreenMatchesFixture(run.log.screens[static_cast<std::size_t>(dialog)],
                                           "print_printer_error"));
    // The panel was shown before the printer was given its first line.
    const int panel = run.log.Find("PRINTING!");
    EXPECT_GE(panel, 0);
    EXPECT_LT(panel, dialog);
    EXPECT_EQ(run.Menu(), ui::MenuId::kPrintViewMenu);
  }
}

TEST(Printing, EmptyOrAbsentListIsDeletedAndAsksForAComparison) {
  for (const int records : {-1, 0}) {  // no file; a file of length 0
    SCOPED_TRACE(records);
    PrintRun run(records);
    run.h.keys.Add("3").Pause().Add("x");
    EXPECT_FALSE(run.h.Run());
    // The list is checked before the printer is begun, so a run without records leaves no empty
    // job at the destination.
    EXPECT_EQ(run.h.printer.printouts, 0);
    EXPECT_FALSE(std::filesystem::exists(run.h.dir / "HOME.SWP"));
    const int dialog = run.log.Find(kCompareFirst);
    ASSERT_GE(dialog, 0);
    EXPECT_TRUE(test::ScreenMatchesFixture(run.log.screens[static_cast<std::size_t>(dialog)],
                                           "print_compare_first"));
    EXPECT_EQ(run.log.Find("PRINTING!"), -1);
    // The user lands where a comparison can be started, not at the print/view menu as after a
    // printer failure.
    EXPECT_EQ(run.Menu(), ui::MenuId::kSwapShopMenu);
  }
}

TEST(Printing, FileFailureMidPrintoutAsksForAComparisonAndKeepsTheRun) {
  PrintRun run(59);
  run.SetVisitorName("Bob");
  // The 31st record's read fails (as a disk error would, between its read and its line).
  run.h.keys.Add("3").Idle(30).Do([] { throw FileFailure("read error"); });
  run.h.keys.Pause().Add({"x", "3"});  // the dialog's key; the swap-shop menu's print/view key
  run.Print("3");
  EXPECT_FALSE(run.h.Run());
  const test::RecordingPrinter& printer = run.h.printer;
  ASSERT_EQ(printer.jobs.size(), 2u);
  // Only the 5 heading lines and 30 records arrived. An abandoned page gets no footer, unlike one
  // stopped with Esc.
  EXPECT_EQ(Lines(printer.jobs[0]).size(), 5u + 30);
  EXPECT_EQ(printer.abandoned, 1);
  EXPECT_EQ(printer.ended, 1);
  const int dialog = run.log.Find(kCompareFirst);
  ASSERT_GE(dialog, 0);
  EXPECT_EQ(run.log.Find(kPrinterError), -1);
  // Reenter keeps the run: the visitor is still Bob, and the pages count from 1 again.
  const std::vector<std::string> second = Lines(printer.jobs[1]);
  EXPECT_EQ(second.at(1), std::string(19, ' ') + "Files That Your Name Needs To Get From Bob");
  EXPECT_EQ(second.at(64), "                                    Page- 1 ");
  EXPECT_EQ(second.back(), "                                    Page- 2 ");
  EXPECT_EQ(run.Menu(), ui::MenuId::kPrintViewMenu);
}

TEST(Printing, PrinterServiceColumns) {
  struct Case {
    const char* what;
    void (*steps)(swap::PrinterService&);
    const char* bytes;
  };
  const std::string blanks_75(75, ' ');
  // Each case's steps are followed by one EndLine, which is where the last CR LF comes from. The
  // marks <75> and <81x> stand for 75 blanks and 81 letters x. From column 76, five characters end
  // in column 80 and stay; six would reach 81 and start a new line. At column 1 a long text stays
  // put, since a new line would gain nothing.
  const Case cases[] = {
      {"blanks to a column",
       [](swap::PrinterService& p) { p.Text("ab"), p.MoveToColumn(6), p.Text("c"); }, "ab   c\r\n"},
      {"a column already passed",
       [](swap::PrinterService& p) { p.Text("abcdef"), p.MoveToColumn(3), p.Text("x"); },
       "abcdef\r\n  x\r\n"},
      {"a text that would pass column 80",
       [](swap::PrinterService& p) { p.MoveToColumn(76), p.Text("123456"); }, "<75>\r\n123456\r\n"},
      {"a text that ends in column 80",
       [](swap::PrinterService& p) { p.MoveToColumn(76), p.Text("12345"); }, "<75>12345\r\n"},
      {"a long text at column 1", [](swap::PrinterService& p) { p.Text(std::string(81, 'x')); },
       "<81x>\r\n"},
      {"control bytes from a file",
       [](swap::PrinterService& p) {
         // The length 11 is given because the text holds a zero byte, which would otherwise end
         // it. The literal is split since E would be read as another digit of \x1b. Each control
         // byte becomes one blank, so the columns still count right, while \xb1 passes unchanged.
         p.Text(
             std::string("a\fb\x1b"
                         "E\r\n\0c\x7f\xb1",
                         11));
       },
       "a b E   c \xb1\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::RecordingPrinter printer;
    swap::PrinterService service(printer);
    c.steps(service);
    service.EndLine();
    std::string expected = c.bytes;
    if (expected.starts_with("<75>")) expected.replace(0, 4, blanks_75);
    if (expected.starts_with("<81x>")) expected.replace(0, 5, std::string(81, 'x'));
    EXPECT_EQ(printer.received, expected);
  }
}

TEST(Printing, ListThatCannotBeOpenedAsksForAComparison) {
  PrintRun run(-1);
  // A directory under the list's name exists but cannot be read as a list, which reaches the open
  // failure without depending on file permissions.
  std::filesystem::create_directory(run.h.dir / "HOME.SWP");
  run.h.keys.Add("3").Pause().Add("x");
  EXPECT_FALSE(run.h.Run());
  EXPECT_EQ(run.h.printer.printouts, 0);
  EXPECT_GE(run.log.Find(kCompareFirst), 0);
  EXPECT_EQ(run.log.Find(kPrinterError), -1);
  EXPECT_EQ(run.Menu(), ui::MenuId::kSwapShopMenu);
  // Unlike an empty list, something that could not be opened is left where it is.
  EXPECT_TRUE(std::filesystem::is_directory(run.h.dir / "HOME.SWP"));
}

// The real destinations under the whole program.
TEST(Printing, RealDestinations) {
  test::TempDir outside;
  const std::string fifo = (outside / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string received = (outside / "received.prn").string();
  struct Case {
    std::string destination;
    bool succeeds;
  };
  // The failures come at different moments: the full device refuses a write, the FIFO without a
  // reader cannot be begun, and the false command ends with a status other than 0. The user sees
  // the same dialog for each.
  const Case cases[] = {
      {"/dev/full", false},
      {fifo, false},  // no process reads it
      {"|false", false},
      {"|cat > '" + received + "'", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.destination);
    PrintRun run(
        3, platform::MakePrinter(c.destination, std::nullopt, std::chrono::milliseconds{2000}));
    run.Print("3");
    EXPECT_FALSE(run.h.Run());
    EXPECT_EQ(run.log.Find(kPrinterError) >= 0, !c.succeeds);
    EXPECT_EQ(run.log.Find("   DONE!   ") >= 0, c.succeeds);
    EXPECT_EQ(run.Menu(), ui::MenuId::kPrintViewMenu);
    // The printer has to be destroyed first, since its destructor also ends and reaps a command
    // that is still there. waitpid would give 0 for a running child and its id for a zombie.
    run.h.other_printer.reset();
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);  // no child left, not even a zombie
  }
  const std::string fixture =
      test::ReadFile(std::filesystem::path(TRADEPAL_FIXTURES) / "print_3.prn");
  EXPECT_EQ(test::ReadFile(received), fixture + "\f");  // the spooler's page end
}

// Names and descriptions with bytes 127-255: a file gets the PC printer's bytes, a command the
// glyphs in UTF-8 and a form feed after each page; --printer-encoding turns either round.
TEST(Printing, EncodingByDestination) {
  std::string list;
  // 60 records make 58 on page 1 and 2 on page 2, so the output has a page break in the middle as
  // well as an end.
  for (int i = 0; i < 60; ++i) {  // two pages
    std::string record = SwapList(1);
    // The first 53 bytes are the text fields; the 4 size bytes stay as they are. Five bytes per
    // record change, to values from 127 to 255. Record 35 (i = 34) gets 127 + 1806 % 129 = 127 at
    // byte 4, so DEL does occur in the list.
    for (int b = 0; b < 53; ++b) {
      if (b % 12 == 4)
        record[static_cast<std::size_t>(b)] = static_cast<char>(127 + (i * 53 + b) % 129);
    }
    list += record;
  }
  // Today's bytes, as the line printer gets them, and the screen's glyphs of them.
  PrintRun today(0);
  test::WriteFile(today.h.dir / "HOME.SWP", list);
  today.Print("3");
  today.h.Run();
  const std::string cp437 = today.h.printer.received;
  ASSERT_NE(cp437.find('\xb1'), std::string::npos);
  EXPECT_EQ(cp437.find('\x7f'), std::string::npos);  // DEL prints as a blank
  const std::string utf8 = test::SpooledText(cp437);

  test::TempDir outside;
  const std::string file = (outside / "capture.prn").string();
  const std::string piped = (outside / "piped.prn").string();
  using E = platform::PrinterEncoding;
  struct Case {
    std::string destination;
    std::optional<E> encoding;
    std::string out;
    std::string expected;
  };
  const std::string cp437_paged = [&] {
    std::string paged = cp437;
    paged.insert(cp437.find("Page- 1 \r\n\r\n") + 12, "\f");
    return paged + "\f";
  }();
  std::string utf8_unpaged = utf8;
  // A file gets no form feeds in either encoding, so only the glyphs of the spooled text are kept.
  std::erase(utf8_unpaged, '\f');
  // Each destination appears once with its default and once with the other encoding. The encoding
  // changes the bytes only; form feeds depend on the kind of destination.
  const Case cases[] = {
      {file, std::nullopt, file, cp437},
      {file, E::kUtf8, file, utf8_unpaged},
      {"|cat > '" + piped + "'", std::nullopt, piped, utf8},
      {"|cat > '" + piped + "'", E::kCp437, piped, cp437_paged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.destination);
    // A file destination is appended to, and two cases share each path, so a leftover printout
    // would end up in front of the next one.
    std::filesystem::remove(c.out);
    PrintRun run(0, platform::MakePrinter(c.destination, c.encoding));
    test::WriteFile(run.h.dir / "HOME.SWP", list);
    run.Print("3");
    run.h.Run();
    run.h.other_printer.reset();
    EXPECT_EQ(test::ReadFile(c.out), c.expected);
  }
}

}  // namespace
}  // namespace tp
