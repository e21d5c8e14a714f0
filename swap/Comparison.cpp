#include "swap/Comparison.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <span>
#include <string>

#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueRecord.h"
#include "catalogue/RecordFile.h"
#include "run/CurrentDirectory.h"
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

constexpr ProgressTexts kFirstPass{18, "Comparing Home File # - ", 47, " OF -", 41};
constexpr ProgressTexts kSecondPass{17, "Comparing Visitor File # - ", 48, "  OF -", 43};

// Orders two 12-character names by character code, first character first, as memcmp does:
// negative, 0 or positive. Two loads and no call on the walk's hot path.
int CompareNames(const std::uint8_t* a, const std::uint8_t* b) {
  static_assert(catalogue::kFileNameLength == 12);
  std::uint64_t a8, b8;
  std::memcpy(&a8, a, 8);
  std::memcpy(&b8, b, 8);
  if (a8 != b8) {
    if constexpr (std::endian::native == std::endian::little) {
      a8 = __builtin_bswap64(a8);
      b8 = __builtin_bswap64(b8);
    }
    return a8 < b8 ? -1 : 1;
  }
  std::uint32_t a4, b4;
  std::memcpy(&a4, a + 8, 4);
  std::memcpy(&b4, b + 8, 4);
  if (a4 == b4) return 0;
  if constexpr (std::endian::native == std::endian::little) {
    a4 = __builtin_bswap32(a4);
    b4 = __builtin_bswap32(b4);
  }
  return a4 < b4 ? -1 : 1;
}

// Writes a count as plain number text (a blank, its digits, a blank) without building a string.
void PrintCount(ui::Screen& screen, std::int64_t count) {
  char text[24];
  text[0] = ' ';
  char* end = std::to_chars(text + 1, text + sizeof text - 1, count).ptr;
  *end++ = ' ';
  screen.PrintText(std::string_view(text, static_cast<std::size_t>(end - text)), ui::kLineEnd);
}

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
  std::int64_t inner_number = 1;
  std::int64_t last_match = 1;

  screen.Locate(kProgressRow, progress.label_column);
  screen.PrintText(progress.label, ui::kLineEnd);
  screen.Locate(kProgressRow, progress.total_column);
  screen.PrintText(progress.total_lead);
  screen.PrintText(RecordCountText(outer.Length(), outer.RecordLength()));
  screen.PrintText("Files", ui::kLineEnd);

  // Where the previous lookup stopped, and its name. Every inner record it walked over, from
  // the last match up to there, is smaller than that name; a lookup of a name that is not
  // smaller would only walk over them again, so it starts where the previous one stopped.
  // The walk's outcome is the same, without reading those records again.
  std::int64_t stopped_at = 1;
  std::array<std::uint8_t, catalogue::kFileNameLength> previous_name{};
  bool have_previous = false;

  SwapRecordBytes swap_record{};
  std::uint32_t steps = 0;
  for (;;) {
    outer.ReadAt(outer_number);
    if (outer.AtEnd()) break;
    const std::uint8_t* outer_name = outer.Record().data() + catalogue::kFileNameOffset;
    if (have_previous && CompareNames(outer_name, previous_name.data()) >= 0) {
      inner_number = stopped_at;
    }
    bool found = false;
    for (;;) {
      inner.ReadAt(inner_number);
      if (inner.AtEnd()) break;
      const int order =
          CompareNames(outer_name, inner.Record().data() + catalogue::kFileNameOffset);
      if (order == 0) {
        last_match = inner_number;
        found = true;
        break;
      }
      if (order < 0) break;
      ++inner_number;
      if (++steps % kStepsPerFrameCheck == 0 && screen.FrameDue()) screen.Present();
    }
    stopped_at = inner_number;
    std::memcpy(previous_name.data(), outer_name, previous_name.size());
    have_previous = true;
    if (!found) {
      BuildSwapRecord(outer.Record(), swap_record);
      AppendSwapRecord(list, swap_record);
    }
    ++outer_number;
    inner_number = last_match;
    screen.Locate(kProgressRow, progress.count_column);
    PrintCount(screen, outer_number - 1);
  }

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
