// SPDX-License-Identifier: MIT
// The whole benchmark: prepares the catalogues, runs every workload and anchor in child
// processes, prints the tables and writes them with the machine's description.
#pragma once

#include <filesystem>
#include <vector>

namespace tp::bench {

struct Options {
  std::filesystem::path self;      // this program, started again for every workload
  std::filesystem::path tradepal;  // the program, for the runs in a pseudo-terminal
  std::filesystem::path data_dir;  // the generated catalogues (kept between runs)
  std::filesystem::path work_dir;  // current directories of the runs, swap lists, names
  std::filesystem::path output;    // the Markdown report
  std::vector<long long> sizes{10'000, 100'000, 1'000'000, 10'000'000};
  int repeats = 7;  // each timing is the best (and the median) of this many runs
  double idle_seconds = 5;
};

int RunBenchmark(const Options& options);

}  // namespace tp::bench
