// SPDX-License-Identifier: MIT
// The companion tool's sorting commands, run as users run them (the real tradepal-catalogue
// in a child process): sort of scrambled catalogues at every size, and the club of three
// members. Each gives a table for the report.
#pragma once

#include <vector>

#include <string>

#include "BenchmarkRun.h"
#include "ChildProcess.h"
#include "Report.h"

namespace tp::bench {

// The best of repeats runs of argv (a failed run ends them), with the highest peak memory.
ChildResult BestRunOf(int repeats, const std::vector<std::string>& argv);

std::vector<Table> ToolTables(const Options& options, const std::vector<long long>& sizes);

}  // namespace tp::bench
