// SPDX-License-Identifier: MIT
// Printing a swap list: pages of a five-line heading, up to 58 record lines and a page
// footer, on the line printer, with a panel in the dialog window; Esc stops at the next record.
#pragma once

#include <cstdint>
#include <string>

#include "run/Context.h"
#include "swap/SwapList.h"

namespace tp::swap {

inline constexpr int kRecordLinesPerPage = 58;

// Prints the list with page headings and footers, then waits for the closing key. An empty
// or absent list is deleted and enters the print error route directly; every failure goes to
// that route (printer output as PrinterFailure, the list's file as FileFailure).
void PrintSwapList(run::Context& ctx, SwapListKind kind);

// The column where a title of L name characters begins: 40 - (L + 28) / 2, a half rounded to
// the even neighbour, at least 1.
int TitleColumn(std::int64_t name_length);

// A file size in the picture "#,###,###": nine columns, right-aligned, commas up to seven
// digits, none for eight or nine, and "%" with the plain number text for ten or more.
std::string SizePicture(float size);

}  // namespace tp::swap
