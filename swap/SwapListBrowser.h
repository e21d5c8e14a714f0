// SPDX-License-Identifier: MIT
// Browsing a swap list on the list screen.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "run/Context.h"
#include "swap/SwapList.h"

namespace tp::swap {

// Shows the list from record 1 until Esc; an absent or empty list is deleted and enters
// SwapListErrorRoute directly, before anything is drawn. Installs SwapListErrorRoute.
void BrowseSwapList(run::Context& ctx, SwapListKind kind);

// The 61-character row of a swap record: FileName, three blanks, Description, five blanks,
// DiskName.
std::string FormatSwapRow(std::span<const std::uint8_t> record);

}  // namespace tp::swap
