#include "swap/Comparison.h"

namespace tp::swap {

// Placeholder until the comparison lands.
void CompareCollections(app::Context&) {}

}  // namespace tp::swap
