// SPDX-License-Identifier: MIT
// The sums beside a catalogue, run as users run them (the real tradepal-catalogue in a child
// process): build with and without sums over floppy images and over a folder, against
// sha1sum reading the same bytes; and compare --by-content at 10^6 and 10^7 records a side,
// against cat of both catalogues and their sums.
#pragma once

#include <vector>

#include "BenchmarkRun.h"
#include "Report.h"

namespace tp::bench {

std::vector<Table> SumsTables(const Options& options, const std::vector<long long>& sizes);

}  // namespace tp::bench
