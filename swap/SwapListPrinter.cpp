// SPDX-License-Identifier: MIT
#include "swap/SwapListPrinter.h"

#include <cmath>
#include <string_view>

#include "catalogue/CatalogueRecord.h"
#include "run/CurrentDirectory.h"
#include "swap/PrinterService.h"
#include "swap/SwapListFile.h"
#include "swap/SwapRecord.h"
#include "ui/Furniture.h"
#include "ui/NumberText.h"

namespace tp::swap {
namespace {

// Prints one swap list as numbered pages on the line printer while a dialog panel stands on the
// screen. PrintSwapList drives the work: it opens the list, draws the panel, then reads record
// after record and hands them to RecordLine, with PageHeading and PageLine framing the pages. Two
// scoped objects look after the printer: EscDuringPrintout turns Esc into a stop request or a
// give-up, and PrintJob abandons a job that does not reach End. The page count lives in the shared
// run state and covers the full pages finished so far.
constexpr std::string_view kColumnHeadings =
    "  File Name      Discription                        Disk Name      File Size  ";
// The dashes start at columns 3, 18, 53 and 68 and run 12, 30, 11 and 9 wide. RecordLine moves to
// the same columns, so the two must change together.
constexpr std::string_view kColumnRules =
    "  ------------   ------------------------------     -----------    ---------  ";
constexpr int kPageColumn = 37;

struct Printout {
  // Views into the run state, not copies, so the names must stay unchanged while the printout
  // lasts. PageHeading relies on the names being pieces 1 and 3.
  std::string_view title[4];
  // Both labels are 35 characters long: printed from column 19, they put the page number at column
  // 54, ahead of the " Of" at column 57.
  std::string_view panel_label;
};

Printout PrintoutOf(const run::RunState& run, SwapListKind kind) {
  const std::string_view owner = run.settings.OwnerName;
  const std::string_view visitor = run.VisitorName;
  if (kind == SwapListKind::kHome) {
    return {{"Files That ", owner, " Needs To Get From ", visitor},
            "Printing Home Swap List..... Page #"};
  }
  return {{"Files That ", visitor, " Needs To Get From ", owner},
          "Printing Visitor Swap List.. Page #"};
}

// One printout on the printer: begun on construction, abandoned on any way out but End.
class PrintJob {
 public:
  explicit PrintJob(platform::Printer& printer) : printer_(printer) {
    try {
      printer_.Begin();
    } catch (...) {
      // A constructor that throws gets no destructor call, so a failed Begin has to be abandoned
      // here.
      printer_.Abandon();
      throw;
    }
  }
  ~PrintJob() {
    if (!ended_) printer_.Abandon();
  }
  PrintJob(const PrintJob&) = delete;
  PrintJob& operator=(const PrintJob&) = delete;

  void End() {
    printer_.End();
    // Set after the printer's End returns: if that throws, the flag stays false and the destructor
    // abandons the job.
    ended_ = true;
  }

 private:
  platform::Printer& printer_;
  bool ended_ = false;
};

// Esc during a printout: the first asks it to stop at the next record, whether the loop reads
// it or it arrives while the printer is waited for (the wait goes on, up to the printer's
// usual time); another Esc while the printer is waited for gives the printout up.
class EscDuringPrintout final : public platform::PrinterWaitBreak {
 public:
  explicit EscDuringPrintout(platform::Printer& printer)
      : printer_(printer), keyboard_(printer.WaitBreak()) {
    // Registered only when there was a watcher before, which is why the overrides below can use
    // keyboard_ without a null check.
    if (keyboard_ != nullptr) printer_.WatchDuringWaits(this);
  }
  ~EscDuringPrintout() override {
    if (keyboard_ != nullptr) printer_.WatchDuringWaits(keyboard_);
  }
  EscDuringPrintout(const EscDuringPrintout&) = delete;
  EscDuringPrintout& operator=(const EscDuringPrintout&) = delete;

  void Ask() { stop_asked_ = true; }
  bool StopAsked() const { return stop_asked_; }

  int WatchFd() const override { return keyboard_->WatchFd(); }
  int WakeFd() const override { return keyboard_->WakeFd(); }
  int CheckAgainMs() const override { return keyboard_->CheckAgainMs(); }
  bool Check() override {
    if (!keyboard_->Check()) return false;
    // A stop already asked for, by the loop or by an earlier Esc in a wait, makes this Esc end the
    // wait; otherwise it is just noted and the wait goes on.
    if (stop_asked_) return true;
    stop_asked_ = true;
    return false;
  }

 private:
  platform::Printer& printer_;
  platform::PrinterWaitBreak* keyboard_;
  bool stop_asked_ = false;
};

void DrawPanel(ui::Screen& screen, std::string_view label, std::int64_t page,
               std::int64_t page_total) {
  screen.SetColour(1, 3);
  ui::DrawDialogWindow(screen);
  screen.Locate(12, 37);
  screen.SetColour(31, 3);
  screen.PrintText("PRINTING!", ui::kLineEnd);
  screen.Locate(14, 19);
  screen.SetColour(14, 3);
  screen.PrintText(label);
  screen.PrintText(ui::PlainNumberText(page), ui::kLineEnd);
  screen.Locate(14, 57);
  screen.PrintText(" Of");
  screen.PrintText(ui::PlainNumberText(page_total), ui::kLineEnd);
  screen.Locate(16, 21);
  screen.PrintText("              Please Wait!", ui::kLineEnd);
  screen.Locate(18, 20);
  screen.SetColour(15, 3);
  screen.PrintText("      Press ESC Key To Abort Printing     ", ui::kLineEnd);
}

void PageHeading(PrinterService& out, const Printout& printout) {
  out.EndLine();
  std::int64_t name_length = 0;
  name_length += static_cast<std::int64_t>(printout.title[1].size());
  name_length += static_cast<std::int64_t>(printout.title[3].size());
  out.MoveToColumn(TitleColumn(name_length));
  for (std::string_view piece : printout.title) out.Text(piece);
  out.EndLine();
  out.EndLine();
  out.Text(kColumnHeadings);
  out.EndLine();
  out.Text(kColumnRules);
  out.EndLine();
}

void RecordLine(PrinterService& out, const SwapRecord& record, float size) {
  out.MoveToColumn(3);
  out.Text(record.FileName());
  out.MoveToColumn(18);
  out.Text(record.Description());
  out.MoveToColumn(53);
  out.Text(record.DiskName());
  out.MoveToColumn(68);
  out.Text(SizePicture(size));
  out.EndLine();
}

// The "Page-" line of a footer.
void PageLine(PrinterService& out, std::int64_t page) {
  out.MoveToColumn(kPageColumn);
  out.Text("Page-");
  out.Text(ui::PlainNumberText(page));
  out.EndLine();
}

}  // namespace

int TitleColumn(std::int64_t name_length) {
  // With 10 name characters this is 40 - 19 = 21. With 11 it is 20.5 and with 13 it is 19.5, and
  // both round to 20 in the default rounding mode.
  const double column = std::nearbyint(40.0 - static_cast<double>(name_length + 28) / 2.0);
  return column < 1.0 ? 1 : static_cast<int>(column);
}

std::string SizePicture(float size) {
  // The cast drops any fraction, so 1234.9 prints as 1,234.
  const auto value = static_cast<std::int64_t>(size);
  std::string digits = std::to_string(value);
  // Must return before the padding below, where 9 minus a larger unsigned size would wrap round.
  if (digits.size() >= 10) {  // does not fit: the plain number text, flagged
    std::string overflow = ui::PlainNumberText(value);
    overflow[0] = '%';
    return overflow;
  }
  if (digits.size() <= 7) {
    // Works from the right: 1234567 becomes 1234,567 and then 1,234,567, which fills the nine
    // columns exactly.
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, ',');
  }
  std::string field(9 - digits.size(), ' ');
  field += digits;
  return field;
}

void PrintSwapList(run::Context& ctx, SwapListKind kind) {
  // Installed before the list is opened, so that a failure to open it already goes to the print
  // error route.
  ctx.Install(ErrorRoute::kPrintError);
  const char* name = SwapListName(kind);
  catalogue::RecordFile file = OpenSwapList(ctx, name);
  const std::uint64_t length = file.Length();
  if (length == 0) DiscardEmptySwapList(ctx, file, name, ErrorRoute::kPrintError);
  // A page takes 58 * 57 = 3,306 bytes. A list of 57 records gives 1 page, and one of exactly 58
  // gives 2.
  const auto page_total =
      1 + static_cast<std::int64_t>(length / (kSwapRecordLength * kRecordLinesPerPage));
  const Printout printout = PrintoutOf(ctx.run, kind);

  ui::Screen& screen = ctx.screen;
  ctx.run.PageCounter = 0;
  DrawPanel(screen, printout.panel_label, ctx.run.PageCounter + 1, page_total);
  screen.Present();  // on the display before the printer is waited for

  // Locals are destroyed in reverse order, so on a failure the job is abandoned while Esc is still
  // being watched, and the earlier watcher comes back after that.
  EscDuringPrintout esc(ctx.printer);
  PrintJob job(ctx.printer);
  PrinterService out(ctx.printer);
  for (bool finished = false; !finished;) {
    PageHeading(out, printout);
    for (int line = 0; line < kRecordLinesPerPage && !finished; ++line) {
      file.ReadNext();
      const SwapRecord record(file.Record());
      const float size = catalogue::DecodeFileSize(record.FileSize());
      if (screen.ReadKey() == ui::keys::kEsc) esc.Ask();  // other keys are dropped, one per record
      // Tested between reading and printing, so the record at which the printout stops is not
      // printed. A stop noted during a printer wait is picked up here too.
      finished = esc.StopAsked() || file.AtEnd();
      if (!finished) RecordLine(out, record, size);
    }
    if (!finished) {
      // Counts a page once its 58 lines are out. Heading, records, blank line, page line and blank
      // line make 5 + 58 + 3 = 66 lines.
      ++ctx.run.PageCounter;
      out.EndLine();
      PageLine(out, ctx.run.PageCounter);
      out.EndLine();
      out.EndPage();
    }
  }
  file.Close();
  // The end of the list and a stop by Esc both arrive here, so a stopped printout still gets its
  // last footer and a regular End.
  out.EndLine();
  PageLine(out, ctx.run.PageCounter + 1);
  out.EndPage();
  job.End();
  ctx.run.PageCounter = 0;

  screen.Locate(12, 36);
  screen.SetColour(15, 3);
  screen.PrintText("   DONE!   ", ui::kLineEnd);
  screen.Locate(18, 20);
  screen.SetColour(31, 3);
  screen.PrintText("Press Any Key To Return To Print/View Menu", ui::kLineEnd);
  screen.WaitKey();
}

}  // namespace tp::swap
