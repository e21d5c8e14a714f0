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

// The last record read in full and the count and total after it: what the window shows.
// Each record's lines cover the whole of the lines before them, so the window is written
// when someone can see it (a frame of the display is due, the run ends or fails) rather than
// for every record; what the screen shows at those moments is the same.
class LatestRecord {
 public:
  void Keep(std::span<const std::uint8_t> record, float size, std::int64_t count, float total) {
    std::memcpy(bytes_.data(), record.data(), bytes_.size());
    size_ = size;
    count_ = count;
    total_ = total;
    pending_ = true;
  }
  void Show(ui::Screen& screen) {
    if (!pending_) return;
    const CatalogueRecord record(bytes_);
    ShowRecord(screen, record, size_, DecodeDescriptionText(record), count_, total_);
    pending_ = false;
  }

 private:
  std::array<std::uint8_t, kCatalogueRecordLength> bytes_{};
  float size_ = 0.0f;
  std::int64_t count_ = 0;
  float total_ = 0.0f;
  bool pending_ = false;
};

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
  LatestRecord latest;
  try {
    for (;;) {
      file.ReadNext();
      ++run.StatsFileCount;  // the read that meets the end counts too, but is never shown
      if (file.AtEnd()) break;
      const CatalogueRecord record(file.Record());
      if (record.DescLength() > static_cast<int>(kDescriptionLength)) {
        try {
          DecodeDescriptionText(record);  // fails: a description longer than its field
        } catch (FileFailure& failure) {
          failure.record = file.CurrentRecord();
          throw;
        }
      }
      const float size = DecodeFileSize(record.FileSize());
      run.StatsTotalBytes = run.StatsTotalBytes + size;  // rounded to single precision
      latest.Keep(file.Record(), size, run.StatsFileCount, run.StatsTotalBytes);
      if (run.StatsFileCount % kRecordsPerFrameCheck == 0 && screen.FrameDue()) {
        latest.Show(screen);
        screen.Present();
      }
    }
  } catch (const FileFailure&) {
    latest.Show(screen);  // the window as the last whole record left it, under the dialog
    throw;
  }
  latest.Show(screen);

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
