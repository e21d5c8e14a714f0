// Printing a swap list.
#pragma once

#include "app/Context.h"
#include "swap/SwapList.h"

namespace tp::swap {

// Prints the list with page headings and footers, then waits for the closing key.
void PrintSwapList(app::Context& ctx, SwapListKind kind);

}  // namespace tp::swap
