#include "swap/SwapListPrinter.h"

namespace tp::swap {

// Placeholder until printing lands.
void PrintSwapList(app::Context&, SwapListKind) {}

}  // namespace tp::swap
