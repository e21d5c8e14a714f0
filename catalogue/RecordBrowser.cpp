// SPDX-License-Identifier: MIT
#include "catalogue/RecordBrowser.h"

#include "ui/Furniture.h"

#include <algorithm>

namespace tp::catalogue {
namespace {

constexpr int kFirstRow = 8;
constexpr int kColumn = 10;
constexpr std::int64_t kRows = 9;

void Draw(run::Context& ctx, RecordFile& file, RowFormatter row_text) {
  file.DropReadAhead();  // every drawing reads its rows from the file again
  for (std::int64_t i = 0; i < kRows; ++i) {
    ctx.screen.Locate(kFirstRow + static_cast<int>(i), kColumn);
    file.ReadAt(ctx.run.TopRecord + i);
    std::string row;
    try {
      row = row_text(file.Record());
    } catch (FileFailure& failure) {  // a record that cannot be decoded
      failure.record = file.CurrentRecord();
      throw;
    }
    ctx.screen.PrintText(row, ui::kLineEnd);
  }
}

// The number of rows the file fills: its whole records and a partial last record, asked
// afresh.
std::int64_t Rows(const RecordFile& file) {
  return file.RowCount();
}

// The furthest window position, where the last row shows the last record; never below 1, so
// that a short list stays at its first record.
std::int64_t Furthest(std::int64_t rows) {
  return std::max<std::int64_t>(1, rows - (kRows - 1));
}

// The new TopRecord for a key by the rules in their order, or 0 when no rule applies.
std::int64_t Apply(const ui::Key& key, std::int64_t top, const RecordFile& file) {
  namespace k = ui::keys;
  if (key == k::kUp && top >= 2) return top - 1;
  if (key == k::kPageUp && top <= 9) return 1;
  if (key == k::kDown && top < Rows(file) - 8) return top + 1;
  if (key == k::kPageUp && top > 9) return top - 9;
  if (key == k::kPageDown) {
    const std::int64_t rows = Rows(file);
    return top >= rows - 17 ? Furthest(rows) : top + 9;
  }
  if (key == k::kHome) return 1;
  if (key == k::kEnd) return Furthest(Rows(file));
  return 0;
}

}  // namespace

void RecordBrowser(run::Context& ctx, RecordFile& file, RowFormatter row_text) {
  Draw(ctx, file, row_text);
  for (;;) {
    const ui::Key key = ctx.screen.ReadKey();
    if (key.empty()) {
      ctx.screen.AwaitKey();  // sleeps until a key is waiting
      continue;
    }
    if (const std::int64_t top = Apply(key, ctx.run.TopRecord, file); top != 0) {
      ctx.run.TopRecord = top;
      Draw(ctx, file, row_text);
    } else if (key == ui::keys::kEsc) {
      return;
    }
  }
}

void DrawListScreen(ui::Screen& screen, int title_column, std::string_view title) {
  screen.SetColour(1, 3);
  ui::DrawHelpFrame(screen);
  screen.Locate(5, title_column);
  screen.SetColour(1, 3);
  screen.PrintText("\xB5");  // ╡
  screen.SetColour(15, 3);
  screen.PrintText(title);
  screen.SetColour(1, 3);
  screen.PrintText("\xC6", ui::kLineEnd);  // ╞
  screen.SetColour(8, 3);
  ui::DrawListHeadings(screen);
  screen.SetColour(14, 3);
}

}  // namespace tp::catalogue
