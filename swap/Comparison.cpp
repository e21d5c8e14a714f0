// SPDX-License-Identifier: MIT
#include "swap/Comparison.h"

#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <optional>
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
#include "ui/Cp437.h"
#include "ui/Furniture.h"
#include "ui/NumberText.h"

namespace tp::swap {
namespace {

constexpr int kProgressRow = 16;

// Inner records walked between two looks at the display's frame clock, which also sees a
// signal that ends the program: a long walk that finds nothing writes nothing to the screen.
constexpr std::uint32_t kStepsPerFrameCheck = 1u << 16;
// Outer records between two looks at it, and records of either catalogue in the one walk.
constexpr std::int64_t kRecordsPerFrameCheck = 256;

constexpr std::size_t kRecordLength = catalogue::kCatalogueRecordLength;
// What the catalogues keep their lengths during.
constexpr const char* kDuring = "the comparison";
// Records past this many have offsets beyond 32 bits, which no read reaches: the passes fail
// where they meet them, so the walk leaves such catalogues to them.
constexpr std::uint64_t kWalkableRecords =
    std::numeric_limits<std::uint32_t>::max() / kRecordLength;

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

// Whether the swap record of a catalogue record cannot be made: its DescLength is above 30,
// which the decoding of its description fails (CheckDecodable).
bool Undecodable(const std::uint8_t* record) {
  return record[catalogue::kDescLengthOffset] > catalogue::kDescriptionLength;
}
void CheckDecodable(const std::uint8_t* record) {
  if (Undecodable(record)) [[unlikely]] {
    catalogue::FailDescriptionLength(record[catalogue::kDescLengthOffset]);
  }
}

// Builds the swap record of a decodable catalogue record at room (the list's next 57 bytes) and
// counts it.
[[gnu::always_inline]] inline void PutAndCount(ListTally& tally, const std::uint8_t* record,
                                               std::uint8_t* room) {
  PutSwapRecord(record, room);
  // The size bytes the swap record holds, unchanged.
  const std::uint8_t* const size = record + catalogue::kFileSizeOffset;
  ++tally.files;
  tally.total_bytes +=
      static_cast<double>(catalogue::DecodeFileSize({size[0], size[1], size[2], size[3]}));
}

// Appends the swap record of an outer record that was not found. Out of the pass's loop,
// which then keeps its state in registers.
[[gnu::noinline]] void AppendMissing(SwapListWriter& list, ListTally& tally,
                                     const std::uint8_t* record) {
  CheckDecodable(record);
  PutAndCount(tally, record, list.AppendInPlace());
}

// Writes the count after `done` outer records (none: nothing) as plain number text. Called
// only when a frame is due or a pass ends, never for every record.
[[gnu::noinline]] void ShowCount(ui::Screen& screen, const ProgressTexts& progress,
                                 std::int64_t done) {
  if (done < 1) return;
  screen.Locate(kProgressRow, progress.count_column);
  screen.PrintText(ui::PlainNumberText(done), ui::kLineEnd);
}

// The count after `done` outer records, where a frame of the display is due and the count is
// not the one it showed last (`shown`; -1 before the first frame).
[[gnu::noinline]] void ShowCountIfDue(ui::Screen& screen, const ProgressTexts& progress,
                                      std::int64_t done, std::int64_t& shown) {
  if (!screen.FrameDue() || done == shown) return;
  shown = done;
  ShowCount(screen, progress, done);
  screen.Present();
}

// How the previous lookup ended (kNone: there was none).
enum class Stop { kNone, kFound, kGreater, kEnd };

void ShowLabelAndTotal(ui::Screen& screen, const ProgressTexts& progress,
                       std::uint64_t outer_length) {
  screen.Locate(kProgressRow, progress.label_column);
  screen.PrintText(progress.label, ui::kLineEnd);
  screen.Locate(kProgressRow, progress.total_column);
  screen.PrintText(progress.total_lead);
  screen.PrintText(RecordCountText(outer_length, kRecordLength));
  screen.PrintText("Files", ui::kLineEnd);
}

// Between the passes: the heading of the second over that of the first.
void ShowSecondPassHeading(ui::Screen& screen) {
  screen.Locate(14, 24);
  screen.SetColour(14, 6);
  screen.PrintText("     Generating Your Swap List    ", ui::kLineEnd);
  screen.SetColour(10, 6);
}

// Holds the catalogue to the length it had when the comparison first opened it (`held`, set
// now when 0).
void HoldLength(catalogue::RecordFile& file, std::uint64_t& held) {
  if (held == 0) held = file.Length();
  file.HoldLength(held, kDuring);
}

}  // namespace

std::optional<ComparisonProgress> ProgressShown(const ui::Screen& screen) {
  // The digits that stand from a column on, as a number; nothing where none stands there.
  const auto number_at = [&](int column) -> std::optional<std::int64_t> {
    std::int64_t value = 0;
    int digits = 0;
    for (; column <= ui::kColumns; ++column) {
      const std::uint8_t ch = screen.At(kProgressRow, column).ch;
      if (ch < '0' || ch > '9') break;
      value = value * 10 + (ch - '0');
      ++digits;
    }
    if (digits == 0) return std::nullopt;
    return value;
  };
  int pass = 1;
  for (const ProgressTexts* texts : {&kFirstPass, &kSecondPass}) {
    const int label_end = texts->label_column + static_cast<int>(std::strlen(texts->label)) - 1;
    if (screen.RowText(kProgressRow, texts->label_column, label_end) == texts->label) {
      const auto done = number_at(texts->count_column + 1);
      const auto total =
          number_at(texts->total_column + static_cast<int>(std::strlen(texts->total_lead)) + 1);
      if (!done || !total) return std::nullopt;
      return ComparisonProgress{pass, *done, *total};
    }
    ++pass;
  }
  return std::nullopt;
}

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
                    std::string_view inner_path, const ProgressTexts& progress, PassLengths lengths,
                    ListTally& tally) {
  ui::Screen& screen = ctx.screen;
  SwapListWriter list = OpenSwapListForWriting(ctx, swap_list);
  catalogue::RecordFile outer = catalogue::OpenCatalogue(ctx, outer_drive, outer_path);
  catalogue::RecordFile inner = catalogue::OpenCatalogue(ctx, inner_drive, inner_path);
  HoldLength(outer, lengths.outer);
  HoldLength(inner, lengths.inner);

  std::int64_t outer_number = 1;
  std::int64_t last_match = 1;

  ShowLabelAndTotal(screen, progress, outer.Length());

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
      const std::uint8_t* const run_end = outer_run.data + outer_run.count * kRecordLength;
      for (const std::uint8_t* outer_record = outer_run.data; outer_record != run_end;
           outer_record += kRecordLength) {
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
        if (stop != Stop::kFound) AppendMissing(list, tally, outer_record);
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
    outer.CheckLength();
    inner.CheckLength();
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

namespace {

// A name as two numbers that order as its 12 characters do: the first eight, then the last
// four. Two registers in the walk.
struct Name {
  std::uint64_t high = 0, low = 0;

  friend bool operator==(const Name& a, const Name& b) {
    return ((a.high ^ b.high) | (a.low ^ b.low)) == 0;
  }
  friend bool operator>(const Name& a, const Name& b) {
    return a.high != b.high ? a.high > b.high : a.low > b.low;
  }
  friend bool operator<(const Name& a, const Name& b) { return b > a; }
};

Name NameAt(const std::uint8_t* record) {
  const FileNameKey key = NameOf(record);
  return {key.high, key.low};
}

// The 12 characters of a name.
std::string NameText(Name name) {
  std::string text(catalogue::kFileNameLength, '\0');
  for (std::size_t i = 0; i < 8; ++i) text[i] = static_cast<char>(name.high >> (56 - 8 * i));
  for (std::size_t i = 0; i < 4; ++i) text[8 + i] = static_cast<char>(name.low >> (24 - 8 * i));
  return text;
}

// One side of the one walk: its catalogue read in order, a run of the read-ahead window's whole
// records at a time; the record in hand and its name.
struct Cursor {
  const std::uint8_t* at = nullptr;   // the record in hand; nullptr once all are passed
  const std::uint8_t* end = nullptr;  // the end of the run that holds it
  // Where the walk next looks at the frame clock: the end of the run, or a stretch of
  // kRecordsPerFrameCheck records on where that comes first.
  const std::uint8_t* stop = nullptr;
  std::int64_t next = 1;  // the number of the first record after that run
  Name name;
  Name left;  // where a step found the order broken: the name of the record before

  // The records passed before the one in hand; all the whole records once they are passed.
  std::int64_t Done() const {
    if (at == nullptr) return next - 1;
    return next - 1 - static_cast<std::int64_t>(static_cast<std::size_t>(end - at) / kRecordLength);
  }
};

// The whole records from record n on that the read-ahead window holds, from `at` to `end`; at
// nullptr at the end of the whole records. Small enough to come back in registers, so that the
// walk's cursors can stay there.
struct RunBytes {
  const std::uint8_t* at;
  const std::uint8_t* end;
};
[[gnu::noinline]] RunBytes RunBytesFrom(catalogue::RecordFile& file, std::int64_t n) {
  const RecordRun run = RecordRunFrom(file, n);
  if (run.count == 0) return {nullptr, nullptr};
  return {run.data, run.data + run.count * kRecordLength};
}

// The stretch from the record in hand on, to its stop.
void SetStop(Cursor& c) {
  constexpr std::size_t kStretch = kRecordsPerFrameCheck * kRecordLength;
  c.stop = static_cast<std::size_t>(c.end - c.at) > kStretch ? c.at + kStretch : c.end;
}

// The cursor moved to the run from record c.next on; none (at nullptr) at the end of the whole
// records.
[[gnu::always_inline]] inline void NextRun(Cursor& c, catalogue::RecordFile& file) {
  const RunBytes run = RunBytesFrom(file, c.next);
  c.at = run.at;
  if (run.at == nullptr) return;
  c.end = run.end;
  c.next += static_cast<std::int64_t>(static_cast<std::size_t>(run.end - run.at) / kRecordLength);
  c.name = NameAt(c.at);
  SetStop(c);
}

// How the next record's name stands to that of the record a step passed.
enum class Next { kGreater, kSame, kEnd, kOutOfOrder };

// What a step of either side looks at once a stretch ends: the display, where a frame is due,
// with the count of the home side (h) where it moved on.
struct WalkDisplay {
  ui::Screen& screen;
  const Cursor& h;
  std::int64_t& shown;
};

// Passes the record in hand.
[[gnu::always_inline]] inline Next Step(Cursor& c, catalogue::RecordFile& file,
                                        const WalkDisplay& display) {
  const Name left = c.name;
  c.at += kRecordLength;
  if (c.at != c.stop) [[likely]] {
    c.name = NameAt(c.at);
  } else {
    if (c.at != c.end) {
      c.name = NameAt(c.at);
      SetStop(c);
    } else {
      NextRun(c, file);
      if (c.at == nullptr) return Next::kEnd;
    }
    // The walk's records done of total: the home records, as the first pass counts them.
    ShowCountIfDue(display.screen, kFirstPass, display.h.Done(), display.shown);
  }
  if (c.name > left) [[likely]]
    return Next::kGreater;
  if (c.name == left) return Next::kSame;
  c.left = left;
  return Next::kOutOfOrder;
}

// The record in hand, which a step found out of order.
[[gnu::noinline, gnu::cold]] OutOfOrderRecord OutOfPlace(Cursor c, bool in_home) {
  return {in_home, c.Done() + 1, NameText(c.name), NameText(c.left)};
}

// The line for the run's failure log when a catalogue is not in name order.
std::string OutOfOrderNote(const OutOfOrderRecord& place) {
  return "not in name order: record " + std::to_string(place.record) + " (\"" +
         ui::Cp437ToUtf8(place.name) + "\") comes before record " +
         std::to_string(place.record - 1) + " (\"" + ui::Cp437ToUtf8(place.previous_name) +
         "\"); the swap lists may hold files the other side has (sort it with "
         "tradepal-catalogue sort)";
}

// A swap list that could not be written during the walk. The passes would write one list with
// the other not yet there, so they write both again and meet the failure as they would.
struct WalkWriteFailed {};

// Appends the swap record of a record missing from the other catalogue. A failure of its
// decoding is the record's own; one of the write gives way to the passes.
[[gnu::always_inline]] inline void WalkAppend(SwapListWriter& list, ListTally& tally,
                                              const std::uint8_t* record) {
  CheckDecodable(record);
  std::uint8_t* room;
  try {
    room = list.AppendInPlace();
  } catch (const FileFailure&) {
    throw WalkWriteFailed{};
  }
  PutAndCount(tally, record, room);
}

// The decoding's failure of a visitor record (number `number`), kept in `held` for the moment
// the home side is done: the passes meet every failure of the first pass (the home records)
// before any of the second.
[[gnu::noinline, gnu::cold]] void HoldFailure(const std::uint8_t* record, std::int64_t number,
                                              const catalogue::RecordFile& file,
                                              std::optional<FileFailure>& held) {
  try {
    CheckDecodable(record);
  } catch (FileFailure& failure) {
    failure.detail.subject = file.Path().string();
    failure.record = number;
    held.emplace(std::move(failure));
  }
}

// Appends a visitor record missing from the home catalogue, or holds its failure: false once
// one is held.
[[gnu::always_inline]] inline bool WalkAppendVisitor(SwapListWriter& list, ListTally& tally,
                                                     const Cursor& v,
                                                     const catalogue::RecordFile& file,
                                                     std::optional<FileFailure>& held) {
  if (Undecodable(v.at)) [[unlikely]] {
    HoldFailure(v.at, v.Done() + 1, file, held);
    return false;
  }
  WalkAppend(list, tally, v.at);
  return true;
}

// Row 16 and the cursor and colour as they were before the walk drew on the row: put back when
// the walk gives way to the passes, which draw over the row as it was before them.
class SavedRow {
 public:
  explicit SavedRow(const ui::Screen& screen)
      : colour_(screen.CurrentColour()), row_(screen.CursorRow()), column_(screen.CursorColumn()) {
    for (int column = 1; column <= ui::kColumns; ++column) {
      cells_[static_cast<std::size_t>(column - 1)] = screen.At(kProgressRow, column);
    }
  }
  void Restore(ui::Screen& screen) const {
    for (int column = 1; column <= ui::kColumns; ++column) {
      const ui::Cell& cell = cells_[static_cast<std::size_t>(column - 1)];
      const char ch = static_cast<char>(cell.ch);
      screen.SetColour(cell.colour.fg, cell.colour.bg);
      screen.Locate(kProgressRow, column);
      screen.PrintText(std::string_view(&ch, 1));
    }
    screen.Locate(row_, column_);
    screen.SetColour(colour_.fg, colour_.bg);
  }

 private:
  std::array<ui::Cell, ui::kColumns> cells_;
  ui::Colour colour_;
  int row_, column_;
};

enum class WalkEnd { kDone, kTwoPasses };

// Both passes in one merge walk over the two catalogues in name order, writing both lists as it
// goes: VISITOR.SWP gets the home records whose name the visitor catalogue lacks, HOME.SWP the
// visitor records whose name the home catalogue lacks, each in its catalogue's order; a run of
// one name on both sides is passed as a whole. For catalogues in order that is what the passes
// write. Each record's order is checked as it comes: at the first one out of place (noted in the
// failure log), at a list that cannot be written and at catalogues too long for it, the walk
// leaves both lists as the passes find them and gives way to them. Row 16 counts the home
// records as the first pass does; the second pass's texts follow at the end.
WalkEnd OneWalk(run::Context& ctx, ComparisonReport& report, std::uint64_t& home_length,
                std::uint64_t& visitor_length) {
  ui::Screen& screen = ctx.screen;
  const run::Settings& settings = ctx.run.settings;
  // Opened as the first pass opens them, so that a failure here is the first pass's.
  SwapListWriter visitor_list = OpenSwapListForWriting(ctx, kVisitorSwapList);
  catalogue::RecordFile home = catalogue::OpenCatalogue(ctx, settings.HomeDrive, settings.HomePath);
  catalogue::RecordFile visitor =
      catalogue::OpenCatalogue(ctx, settings.VisitorDrive, settings.VisitorPath);
  HoldLength(home, home_length);
  HoldLength(visitor, visitor_length);
  if (home_length / kRecordLength >= kWalkableRecords ||
      visitor_length / kRecordLength >= kWalkableRecords) {
    visitor_list.Discard();
    return WalkEnd::kTwoPasses;
  }
  // The second pass meets a HOME.SWP that cannot be made after the whole first pass.
  std::optional<SwapListWriter> home_list;
  try {
    home_list.emplace(OpenSwapListForWriting(ctx, kHomeSwapList));
  } catch (const FileFailure&) {
    visitor_list.Discard();
    return WalkEnd::kTwoPasses;
  }

  const SavedRow row_before(screen);
  // Both lists as the passes find them: VISITOR.SWP is emptied by the first pass's open.
  const auto give_way = [&] {
    visitor_list.Discard();
    home_list->Discard();
    run::DeleteIfPresent(ctx, kHomeSwapList);
    row_before.Restore(screen);
    return WalkEnd::kTwoPasses;
  };
  // A failure of the first pass leaves no HOME.SWP.
  const auto drop_home_list = [&] {
    home_list->Discard();
    run::DeleteIfPresent(ctx, kHomeSwapList);
  };

  ShowLabelAndTotal(screen, kFirstPass, home_length);

  ListTally visitor_tally, home_tally;
  Cursor h, v;
  std::optional<FileFailure> held;  // the visitor side's failure, thrown once the home side is done
  std::optional<OutOfOrderRecord> out_of_order;
  std::int64_t shown = -1;
  const WalkDisplay display{screen, h, shown};
  bool visitor_writes = true;  // until a visitor record fails
  try {
    NextRun(h, home);
    NextRun(v, visitor);
    while (h.at != nullptr) {
      if (v.at == nullptr) {
        // The rest of the home records are missing from the visitor's.
        Next next;
        do {
          WalkAppend(visitor_list, visitor_tally, h.at);
          next = Step(h, home, display);
        } while (next == Next::kGreater || next == Next::kSame);
        if (next == Next::kOutOfOrder) out_of_order = OutOfPlace(h, true);
        break;
      }
      if (h.name == v.name) [[likely]] {
        // A name both hold: every record of it on either side is found.
        Next next;
        do next = Step(h, home, display);
        while (next == Next::kSame);
        if (next == Next::kOutOfOrder) {
          out_of_order = OutOfPlace(h, true);
          break;
        }
        do next = Step(v, visitor, display);
        while (next == Next::kSame);
        if (next == Next::kOutOfOrder) {
          out_of_order = OutOfPlace(v, false);
          break;
        }
      } else if (h.name < v.name) {
        WalkAppend(visitor_list, visitor_tally, h.at);
        if (Step(h, home, display) == Next::kOutOfOrder) {
          out_of_order = OutOfPlace(h, true);
          break;
        }
      } else {
        if (visitor_writes) {
          visitor_writes = WalkAppendVisitor(*home_list, home_tally, v, visitor, held);
        }
        if (Step(v, visitor, display) == Next::kOutOfOrder) {
          out_of_order = OutOfPlace(v, false);
          break;
        }
      }
    }
    // The home side is done; the rest of the visitor records are missing from it. After a
    // visitor failure they are not needed: the failure ends the second pass.
    while (!out_of_order && visitor_writes && v.at != nullptr) {
      visitor_writes = WalkAppendVisitor(*home_list, home_tally, v, visitor, held);
      if (Step(v, visitor, display) == Next::kOutOfOrder) out_of_order = OutOfPlace(v, false);
    }
    if (!out_of_order) {
      home.CheckLength();
      visitor.CheckLength();
    }
  } catch (const WalkWriteFailed&) {
    return give_way();
  } catch (FileFailure& failure) {
    // A read or a home record's decoding: the first pass would meet it.
    if (failure.detail.subject.empty()) {
      failure.detail.subject = home.Path().string();
      failure.record = h.Done() + 1;
    }
    drop_home_list();
    ShowCount(screen, kFirstPass, h.Done());
    throw;
  } catch (...) {
    drop_home_list();
    ShowCount(screen, kFirstPass, h.Done());
    throw;
  }
  if (out_of_order) {
    give_way();
    ctx.failures.Record(
        {(out_of_order->in_home ? home : visitor).Path().string(), OutOfOrderNote(*out_of_order)});
    report.out_of_order = std::move(out_of_order);
    return WalkEnd::kTwoPasses;
  }
  ShowCount(screen, kFirstPass, h.Done());
  try {
    visitor_list.WriteOut();
    home_list->WriteOut();
  } catch (const FileFailure&) {
    return give_way();
  }
  // As the first pass ends.
  try {
    home.Close();
    visitor.Close();
    CloseSwapList(visitor_list);
  } catch (...) {
    drop_home_list();
    throw;
  }

  ShowSecondPassHeading(screen);
  ShowLabelAndTotal(screen, kSecondPass, visitor_length);
  if (held) {
    ShowCount(screen, kSecondPass, held->record - 1);  // as the second pass shows it
    throw *held;
  }
  ShowCount(screen, kSecondPass, v.Done());
  CloseSwapList(*home_list);
  report.visitor_list = visitor_tally;
  report.home_list = home_tally;
  return WalkEnd::kDone;
}

}  // namespace

ComparisonReport CompareCollections(run::Context& ctx, ComparisonWay way) {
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

  ComparisonReport report;
  std::uint64_t home_length = 0, visitor_length = 0;
  if (way == ComparisonWay::kTwoPasses ||
      OneWalk(ctx, report, home_length, visitor_length) == WalkEnd::kTwoPasses) {
    ComparisonPass(ctx, kVisitorSwapList, settings.HomeDrive, settings.HomePath,
                   settings.VisitorDrive, settings.VisitorPath, kFirstPass,
                   {home_length, visitor_length}, report.visitor_list);
    ShowSecondPassHeading(screen);
    ComparisonPass(ctx, kHomeSwapList, settings.VisitorDrive, settings.VisitorPath,
                   settings.HomeDrive, settings.HomePath, kSecondPass,
                   {visitor_length, home_length}, report.home_list);
  }

  screen.Locate(ui::kDialogRow, ui::kDialogColumn + 21);
  screen.SetColour(15, 6);
  screen.PrintText("   DONE!   ", ui::kLineEnd);
  screen.Locate(18, 20);
  screen.SetColour(31, 6);
  screen.PrintText("Press Any Key To Return To Swap Shop Menu", ui::kLineEnd);
  screen.WaitKey();
  return report;
}

}  // namespace tp::swap
