// Comparing the home and visitor collections into the two swap lists.
#pragma once

#include "app/Context.h"

namespace tp::swap {

// Writes VISITOR.SWP and HOME.SWP afresh, then waits for the closing key.
void CompareCollections(app::Context& ctx);

}  // namespace tp::swap
