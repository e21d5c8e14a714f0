// Browsing a swap list on the list screen.
#pragma once

#include "app/Context.h"
#include "swap/SwapList.h"

namespace tp::swap {

// Shows the list from record 1 until Esc; an absent or empty list is deleted and enters
// SwapListErrorRoute directly.
void BrowseSwapList(app::Context& ctx, SwapListKind kind);

}  // namespace tp::swap
