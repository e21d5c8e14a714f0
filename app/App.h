// SPDX-License-Identifier: MIT
// The run of the program: start-up, the recovery paths Restart and Reenter, and the end.
#pragma once

#include <string_view>

#include "run/Context.h"

namespace tp::app {

// Runs the program from its start until Exit. Returns the exit status (0). Throws
// FatalFailure when the first run cannot write the default settings file; anything the key
// source throws (a headless script that ends) passes through.
int RunProgram(run::Context& ctx);

}  // namespace tp::app
