// SPDX-License-Identifier: MIT
// tradepal-catalogue find and dump over one catalogue, against cat and grep of the same file
// in the same run (the real tool in child processes): a table for the report and the figures
// its targets are judged by.
#pragma once

#include <vector>

#include "BenchmarkRun.h"
#include "Report.h"

namespace tp::bench {

struct FindFigures {
  double find_none_vs_cat = 0;  // the worst at 10^6 records and more
  double dump_pipe_vs_cat = 0;  // the worst at 10^6 records and more
  double peak_rss_mb = 0, min_rss_mb = 1e9;
};

// The table over the sizes of 10^6 records and more (none below: the start of a process is
// the figure there); figures gets its worst ratios.
Table FindTable(const Options& options, const std::vector<long long>& sizes, FindFigures& figures);

}  // namespace tp::bench
