// SPDX-License-Identifier: MIT
#include "catalogue/Statistics.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueRecord.h"
#include "ui/Furniture.h"
#include "ui/NumberText.h"

namespace tp::catalogue {
namespace {

// The widest size text, " 4294967296 ": a shorter size is followed by blanks to this width,
// so that no digits of a longer size before it stay on the line.
constexpr std::size_t kSizeTextWidth = 12;

// The total is a whole number of bytes: the sum of whole sizes, each below 2^32, over at most
// 2^32 / 88 + 1 records (record offsets fit in 32 bits), so it stays far below 2^64.
std::uint64_t WholeBytes(float total_bytes) {
  return static_cast<std::uint64_t>(total_bytes);
}

void ShowRecord(ui::Screen& screen, const CatalogueRecord& record, float size,
                const DescriptionText& description, std::int64_t count, float total_bytes) {
  screen.Locate(13, 19);
  screen.PrintText("FILE NAME   = ");
  screen.PrintText(record.FileName(), ui::kLineEnd);

  screen.Locate(14, 19);
  screen.PrintText("FILE SIZE   = ");
  std::string size_text = ui::PlainNumberText(static_cast<std::int64_t>(size));
  if (size_text.size() < kSizeTextWidth) size_text.resize(kSizeTextWidth, ' ');
  screen.PrintText(size_text, ui::kLineEnd);

  screen.Locate(15, 19);
  screen.PrintText("DISK NAME   = ");
  screen.PrintText(record.DiskName(), ui::kLineEnd);
  screen.Locate(16, 19);
  screen.PrintText("DESCRIPTION = ");
  screen.PrintText(std::string_view(description.data(), description.size()), ui::kLineEnd);

  screen.SetColour(10, 6);
  screen.Locate(17, 20);
  screen.PrintText(ui::PlainNumberText(count), ui::kLineEnd);
  screen.Locate(17, 27);
  screen.PrintText("FILES TOTALING ");
  screen.PrintText(ui::MegabyteFigure(WholeBytes(total_bytes)), ui::kLineEnd);
  screen.Locate(17, 50);
  screen.PrintText("MEGABYTES", ui::kLineEnd);
  screen.SetColour(1, 6);
}

// The window's lines after one record: its bytes, the count and the total after it.
struct RecordLines {
  const std::uint8_t* bytes = nullptr;  // none before the first whole record
  std::int64_t count = 0;
  float total = 0.0f;

  void Show(ui::Screen& screen) const {
    if (bytes == nullptr) return;
    const CatalogueRecord record({bytes, kCatalogueRecordLength});
    ShowRecord(screen, record, DecodeFileSize(record.FileSize()), DecodeDescriptionText(record),
               count, total);
  }
};

struct SizeSum {
  std::size_t records;  // added, up to the first with a description longer than its field
  float total;
};

// Adds the sizes of n records to total, each addition rounded to single precision, up to
// the first record whose description is longer than its field. No call inside: the total
// stays in a register (inlined, the compiler keeps it in memory across the calls around).
[[gnu::noinline]] SizeSum AddSizes(const std::uint8_t* records, std::size_t n, float total) {
  for (std::size_t i = 0; i < n; ++i) {
    const CatalogueRecord record({records + i * kCatalogueRecordLength, kCatalogueRecordLength});
    if (record.DescLength() > static_cast<int>(kDescriptionLength)) return {i, total};
    total = total + DecodeFileSize(record.FileSize());
  }
  return {n, total};
}

// How many records go by between two looks at the display's frame clock.
constexpr std::int64_t kRecordsPerFrameCheck = 256;

}  // namespace

void CalculateStats(run::Context& ctx, std::string_view drive, std::string_view path) {
  ui::Screen& screen = ctx.screen;
  run::RunState& run = ctx.run;
  screen.SetColour(14, 6);
  ui::DrawDialogWindow(screen);
  screen.SetColour(31, 6);
  screen.Locate(12, 37);
  screen.PrintText(" READING", ui::kLineEnd);
  screen.SetColour(1, 6);

  ctx.Install(ErrorRoute::kFileError);
  RecordFile file = OpenCatalogue(ctx, drive, path);
  // Each record's lines cover the whole of the lines before them, so the window is written
  // when someone can see it (a frame of the display is due, the run ends or fails) rather than
  // for every record; what the screen shows at those moments is the same. The records come
  // in runs that the read-ahead window holds; the last one of a run is kept, for its lines
  // may still be due after the next read.
  std::array<std::uint8_t, kCatalogueRecordLength> kept{};
  RecordLines shown;  // the lines of the last whole record
  std::int64_t count = run.StatsFileCount;
  float total = run.StatsTotalBytes;
  try {
    for (;;) {
      file.ReadNext();
      if (file.AtEnd()) {
        ++count;  // the read that meets the end counts too, but is never shown
        break;
      }
      const std::span<const std::uint8_t> records = file.RecordsFromCurrent();
      const std::size_t whole = records.size() / kCatalogueRecordLength;
      for (std::size_t at = 0; at < whole;) {
        // Up to the next count that looks at the frame clock, or a description too long.
        const auto due =
            static_cast<std::size_t>(kRecordsPerFrameCheck - count % kRecordsPerFrameCheck);
        const std::size_t chunk = std::min(whole - at, due);
        const SizeSum sum = AddSizes(records.data() + at * kCatalogueRecordLength, chunk, total);
        at += sum.records;
        count += static_cast<std::int64_t>(sum.records);
        total = sum.total;
        if (at > 0) shown = {records.data() + (at - 1) * kCatalogueRecordLength, count, total};
        if (sum.records < chunk) {
          try {
            // fails: a description longer than its field
            DecodeDescriptionText(CatalogueRecord(
                records.subspan(at * kCatalogueRecordLength, kCatalogueRecordLength)));
          } catch (FileFailure& failure) {
            failure.record = file.CurrentRecord() + static_cast<std::int64_t>(at);
            throw;
          }
        }
        if (count % kRecordsPerFrameCheck == 0 && screen.FrameDue()) {
          shown.Show(screen);
          screen.Present();
        }
      }
      file.ReadAt(file.CurrentRecord() + static_cast<std::int64_t>(whole) - 1);  // in place
      std::memcpy(kept.data(), file.Record().data(), kept.size());
      shown.bytes = kept.data();
    }
  } catch (const FileFailure&) {
    shown.Show(screen);  // the window as the last whole record left it, under the dialog
    throw;
  }
  run.StatsFileCount = count;
  run.StatsTotalBytes = total;
  shown.Show(screen);

  screen.SetColour(15, 6);
  screen.Locate(12, 37);
  screen.PrintText("  DONE  ", ui::kLineEnd);
  file.Close();
  screen.SetColour(31, 6);
  screen.Locate(18, 23);
  screen.PrintText("Press Any Key To Return To Stats Menu", ui::kLineEnd);
  run.StatsFileCount = 0;
  run.StatsTotalBytes = 0.0f;
  screen.WaitKey();
  screen.SetColour(15, 0);
}

}  // namespace tp::catalogue
