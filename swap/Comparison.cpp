#include "swap/Comparison.h"

#include <array>
#include <bit>
#include <cstring>
#include <span>
#include <string>

#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueRecord.h"
#include "catalogue/RecordFile.h"
#include "run/CurrentDirectory.h"
#include "run/Failures.h"
#include "swap/SwapList.h"
#include "swap/SwapListWriter.h"
#include "swap/SwapRecord.h"
#include "ui/Furniture.h"
#include "ui/NumberText.h"

namespace tp::swap {
namespace {

constexpr int kProgressRow = 16;

// Inner records walked between two looks at the display's frame clock, which also sees a
// signal that ends the program: a long walk that finds nothing writes nothing to the screen.
constexpr std::uint32_t kStepsPerFrameCheck = 1u << 16;
// Outer records between two looks at it.
constexpr std::int64_t kRecordsPerFrameCheck = 256;

constexpr ProgressTexts kFirstPass{18, "Comparing Home File # - ", 47, " OF -", 41};
constexpr ProgressTexts kSecondPass{17, "Comparing Visitor File # - ", 48, "  OF -", 43};

using catalogue::FileNameKey;

// The name of a catalogue record as numbers that order as its characters do.
FileNameKey NameOf(const std::uint8_t* record) {
  return catalogue::FileNameKeyOf(record + catalogue::kFileNameOffset);
}

// Negative, 0 or positive as a is smaller than, equal to or greater than b. The first eight
// characters decide nearly every time, so the last four are looked at only when they are
// equal.
int Order(const FileNameKey& a, const FileNameKey& b) {
  if (a.high != b.high) return a.high < b.high ? -1 : 1;
  return (a.low > b.low) - (a.low < b.low);
}

// A walk's view of one catalogue: the whole records that the read-ahead window holds from
// one record on. A record among them is read in place, without a call; any other is read
// through the file (RecordRunFrom). Either way the bytes are those ReadAt gives. Kept by
// value in the walk, so that it stays in registers.
struct RecordRun {
  std::int64_t first = 1;
  const std::uint8_t* data = nullptr;
  std::uint64_t count = 0;

  // The bytes of record n when the run holds it, else nullptr.
  const std::uint8_t* Find(std::int64_t n) const {
    const std::uint64_t k = static_cast<std::uint64_t>(n) - static_cast<std::uint64_t>(first);
    return k < count ? data + k * catalogue::kCatalogueRecordLength : nullptr;
  }
};

// Reads record n through the file: the run from it on, empty where the read is short.
[[gnu::noinline]] RecordRun RecordRunFrom(catalogue::RecordFile& file, std::int64_t n) {
  file.ReadAt(n);
  const std::span<const std::uint8_t> records = file.RecordsFromCurrent();
  return {n, records.data(), records.size() / catalogue::kCatalogueRecordLength};
}

// The bytes of record n, through the run or else the file; nullptr at the file's end.
const std::uint8_t* RecordAt(RecordRun& run, catalogue::RecordFile& file, std::int64_t n) {
  if (const std::uint8_t* record = run.Find(n)) return record;
  run = RecordRunFrom(file, n);
  return run.count > 0 ? run.data : nullptr;
}

// Appends the swap record of an outer record that was not found. Out of the walk's loop,
// which then keeps its state in registers.
[[gnu::noinline]] void AppendMissing(SwapListWriter& list, const std::uint8_t* record) {
  SwapRecordBytes swap_record{};
  BuildSwapRecord({record, catalogue::kCatalogueRecordLength}, swap_record);
  AppendSwapRecord(list, swap_record);
}

// Writes the count after `done` outer records (none: nothing) as plain number text. Called
// only when a frame is due or a pass ends, never for every record.
[[gnu::noinline]] void ShowCount(ui::Screen& screen, const ProgressTexts& progress,
                                 std::int64_t done) {
  if (done < 1) return;
  screen.Locate(kProgressRow, progress.count_column);
  screen.PrintText(ui::PlainNumberText(done), ui::kLineEnd);
}

// How the previous lookup ended (kNone: there was none).
enum class Stop { kNone, kFound, kGreater, kEnd };

}  // namespace

std::string RecordCountText(std::uint64_t length_bytes, std::size_t record_length) {
  const std::uint64_t whole = length_bytes / record_length;
  const std::uint64_t rest = length_bytes % record_length;
  if (rest == 0) return ui::PlainNumberText(static_cast<std::int64_t>(whole));
  // Hundredths of a record, a half up, in whole numbers: a partial record of 1 to 87 bytes
  // of 88 gives .01 to .99, never a figure that looks whole.
  const std::uint64_t hundredths = (rest * 200 + record_length) / (2 * record_length);
  const std::uint64_t carry = hundredths / 100;
  const std::uint64_t fraction = hundredths % 100;
  std::string text = ui::PlainNumberText(static_cast<std::int64_t>(whole + carry));
  text.pop_back();
  text += '.';
  text += static_cast<char>('0' + fraction / 10);
  text += static_cast<char>('0' + fraction % 10);
  text += ' ';
  return text;
}

void ComparisonPass(run::Context& ctx, std::string_view swap_list, std::string_view outer_drive,
                    std::string_view outer_path, std::string_view inner_drive,
                    std::string_view inner_path, const ProgressTexts& progress) {
  ui::Screen& screen = ctx.screen;
  SwapListWriter list = OpenSwapListForWriting(ctx, swap_list);
  catalogue::RecordFile outer = catalogue::OpenCatalogue(ctx, outer_drive, outer_path);
  catalogue::RecordFile inner = catalogue::OpenCatalogue(ctx, inner_drive, inner_path);

  std::int64_t outer_number = 1;
  std::int64_t last_match = 1;

  screen.Locate(kProgressRow, progress.label_column);
  screen.PrintText(progress.label, ui::kLineEnd);
  screen.Locate(kProgressRow, progress.total_column);
  screen.PrintText(progress.total_lead);
  screen.PrintText(RecordCountText(outer.Length(), outer.RecordLength()));
  screen.PrintText("Files", ui::kLineEnd);

  // The previous lookup: its name, how it ended and where the next one may resume. Every
  // inner record it walked over, from the last match on, is smaller than that name, and so is
  // its match: the lookup of a name that is not smaller resumes after them, and the lookup of
  // the same name ends as it did. The walk's outcome is the same, without reading or comparing
  // those records again.
  FileNameKey previous{};
  Stop stop = Stop::kNone;
  std::int64_t resume = 1;

  RecordRun inner_run;
  std::uint32_t steps = 0;
  try {
    // The outer catalogue is read in order, a run of the window's whole records at a time.
    for (;;) {
      const RecordRun outer_run = RecordRunFrom(outer, outer_number);
      if (outer_run.count == 0) break;
      const std::uint8_t* const run_end =
          outer_run.data + outer_run.count * catalogue::kCatalogueRecordLength;
      for (const std::uint8_t* outer_record = outer_run.data; outer_record != run_end;
           outer_record += catalogue::kCatalogueRecordLength) {
        const FileNameKey name = NameOf(outer_record);
        const int vs_previous = stop == Stop::kNone ? -1 : Order(name, previous);
        if (vs_previous != 0) {
          if (vs_previous < 0 || stop != Stop::kEnd) {
            std::int64_t at = vs_previous > 0 ? resume : last_match;
            for (;; ++at) {
              const std::uint8_t* const inner_record = RecordAt(inner_run, inner, at);
              if (inner_record == nullptr) {
                stop = Stop::kEnd;
                resume = at;
                break;
              }
              const int vs_inner = Order(name, NameOf(inner_record));
              if (vs_inner == 0) {
                stop = Stop::kFound;
                last_match = at;
                resume = at + 1;
                break;
              }
              if (vs_inner < 0) {
                stop = Stop::kGreater;
                resume = at;
                break;
              }
              if (++steps % kStepsPerFrameCheck == 0 && screen.FrameDue()) {
                ShowCount(screen, progress, outer_number - 1);
                screen.Present();
              }
            }
          }
          previous = name;
        }
        if (stop != Stop::kFound) AppendMissing(list, outer_record);
        ++outer_number;
        // The count after each record covers the one before (counts only grow), so it is
        // written when someone can see it (a frame of the display is due, the pass ends or
        // fails) rather than for every record; the screen at those moments is the same.
        if (outer_number % kRecordsPerFrameCheck == 0 && screen.FrameDue()) {
          ShowCount(screen, progress, outer_number - 1);
          screen.Present();
        }
      }
    }
  } catch (FileFailure& failure) {
    // The files' own failures name their file (and a read its record); one that names none is
    // the decoding of the outer record in hand.
    if (failure.detail.subject.empty()) {
      failure.detail.subject = outer.Path().string();
      failure.record = outer_number;
    }
    ShowCount(screen, progress, outer_number - 1);  // that of the last whole record
    throw;
  } catch (...) {
    ShowCount(screen, progress, outer_number - 1);
    throw;
  }
  ShowCount(screen, progress, outer_number - 1);

  outer.Close();
  inner.Close();
  CloseSwapList(list);
}

void CompareCollections(run::Context& ctx) {
  ui::Screen& screen = ctx.screen;
  const run::Settings& settings = ctx.run.settings;

  run::DeleteIfPresent(ctx, kVisitorSwapList);
  run::DeleteIfPresent(ctx, kHomeSwapList);

  screen.SetColour(11, 6);
  ui::DrawDialogWindow(screen);
  screen.Locate(ui::kDialogRow, ui::kDialogColumn + 21);
  screen.SetColour(31, 6);
  screen.PrintText("PROCESSING!", ui::kLineEnd);
  screen.Locate(14, 24);
  screen.SetColour(14, 6);
  screen.PrintText("Generating Swap List For Visitor", ui::kLineEnd);
  screen.SetColour(10, 6);
  ctx.Install(ErrorRoute::kFileErrorWithDiscard);

  ComparisonPass(ctx, kVisitorSwapList, settings.HomeDrive, settings.HomePath,
                 settings.VisitorDrive, settings.VisitorPath, kFirstPass);

  screen.Locate(14, 24);
  screen.SetColour(14, 6);
  screen.PrintText("     Generating Your Swap List    ", ui::kLineEnd);
  screen.SetColour(10, 6);

  ComparisonPass(ctx, kHomeSwapList, settings.VisitorDrive, settings.VisitorPath,
                 settings.HomeDrive, settings.HomePath, kSecondPass);

  screen.Locate(ui::kDialogRow, ui::kDialogColumn + 21);
  screen.SetColour(15, 6);
  screen.PrintText("   DONE!   ", ui::kLineEnd);
  screen.Locate(18, 20);
  screen.SetColour(31, 6);
  screen.PrintText("Press Any Key To Return To Swap Shop Menu", ui::kLineEnd);
  screen.WaitKey();
}

}  // namespace tp::swap
