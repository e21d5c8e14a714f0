// SPDX-License-Identifier: MIT
// The nine-row scrolling window shared by the catalogue and swap-list browsers.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "catalogue/RecordFile.h"
#include "run/Context.h"

namespace tp::catalogue {

// Draws the list screen: the help frame in blue on cyan with the title in its top line (the
// title's left mark at title_column), the column headings, and leaves the rows' colours
// (yellow on cyan) current.
void DrawListScreen(ui::Screen& screen, int title_column, std::string_view title);

// Turns one record's bytes into its 61-character row text. May throw FileFailure (a
// description length above 30).
using RowFormatter = std::string (*)(std::span<const std::uint8_t> record);

// Draws rows 8 to 16 from column 10, record ctx.run.TopRecord on the first row, in the current
// colours, then follows the keys until Esc (Up, Down, Page Up, Page Down, Home, End; every
// other key is ignored without a sound). Sleeps while no key is waiting. Returns with the
// last drawing on the screen and the file open; read failures reach the installed route.
void RecordBrowser(run::Context& ctx, RecordFile& file, RowFormatter row_text);

}  // namespace tp::catalogue
