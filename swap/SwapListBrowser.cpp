#include "swap/SwapListBrowser.h"

namespace tp::swap {

// Placeholder until the swap-list browser lands.
void BrowseSwapList(app::Context&, SwapListKind) {}

}  // namespace tp::swap
