// SPDX-License-Identifier: MIT
// Collection statistics: the number of files of a catalogue and their total size.
#pragma once

#include <string_view>

#include "run/Context.h"

namespace tp::catalogue {

// Runs the statistics of the catalogue at drive and path in the dialog window and returns
// after the closing key. Failures go through FileErrorRoute (it installs it).
void CalculateStats(run::Context& ctx, std::string_view drive, std::string_view path);

}  // namespace tp::catalogue
