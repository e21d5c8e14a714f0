// SPDX-License-Identifier: MIT
// The error routes and their dialogs. Each route shows its dialog in the dialog window,
// waits for a key and ends in a Restart (RestartRequest) or a Reenter (ReenterRequest).
#pragma once

#include "run/Context.h"

namespace tp::app {

// Runs the route after a failure (printer_output: the failure was one of printer output) or
// after a direct entry. Never returns.
[[noreturn]] void RunErrorRoute(run::Context& ctx, ErrorRoute route, bool printer_output);

}  // namespace tp::app
