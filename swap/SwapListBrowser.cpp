// SPDX-License-Identifier: MIT
#include "swap/SwapListBrowser.h"

#include "catalogue/RecordBrowser.h"
#include "run/CurrentDirectory.h"
#include "swap/SwapListFile.h"
#include "swap/SwapRecord.h"

namespace tp::swap {
namespace {

struct ListTitle {
  int column;  // of the left mark
  const char* text;
};

// The visitor text is 19 characters against 16, so its mark stands two columns further left, which
// keeps both titles centred near column 40.
ListTitle TitleOf(SwapListKind kind) {
  return kind == SwapListKind::kHome ? ListTitle{32, " HOME SWAP LIST "}
                                     : ListTitle{30, " VISITOR SWAP LIST "};
}

}  // namespace

// Adds no padding of its own: columns line up from row to row only as far as the record's fields
// come back at constant width.
std::string FormatSwapRow(std::span<const std::uint8_t> bytes) {
  const SwapRecord record(bytes);
  std::string row;
  // The two gaps take 8 of the 61 bytes, leaving 53 for the three fields; a longer row would still
  // fit, at the cost of a reallocation.
  row.reserve(61);
  row += record.FileName();
  row += "   ";
  row += record.Description();
  row += "     ";
  row += record.DiskName();
  return row;
}

void BrowseSwapList(run::Context& ctx, SwapListKind kind) {
  // Installed before the list is opened, so that a failure in opening it already falls under this
  // route.
  ctx.Install(ErrorRoute::kSwapListError);
  const char* name = SwapListName(kind);
  catalogue::RecordFile list = OpenSwapList(ctx, name);
  // Tested before any drawing, so a zero-length list is dealt with while the previous screen still
  // stands.
  if (list.Length() == 0) DiscardEmptySwapList(ctx, list, name, ErrorRoute::kSwapListError);

  const ListTitle title = TitleOf(kind);
  catalogue::DrawListScreen(ctx.screen, title.column, title.text);
  // TopRecord belongs to the run and outlives this call, so it is set anew before the browser
  // starts.
  ctx.run.TopRecord = 1;
  catalogue::RecordBrowser(ctx, list, FormatSwapRow);
  CloseSwapList(list);
}

}  // namespace tp::swap
