// SPDX-License-Identifier: MIT
// Runs of the real tradepal program in a pseudo-terminal whose output is read and discarded:
// CPU while idle, and a whole comparison through the terminal backend.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "BenchmarkRun.h"

namespace tp::bench {

struct IdleFigures {
  bool ok = false;
  std::string note;  // why it failed
  double seconds = 0;
  double cpu_s = 0;
  double cpu_before_s = 0;  // used before the idle span (start-up, opening the browser)
};

// Starts tradepal (drive H on data_dir, the catalogue as home), waits in the main menu or in
// the browser of that catalogue, and measures the CPU the program uses over `seconds`.
IdleFigures MeasureIdle(const std::filesystem::path& tradepal,
                        const std::filesystem::path& work_dir,
                        const std::filesystem::path& data_dir, const std::string& catalogue,
                        bool in_browser, double seconds);

struct TerminalCompareFigures {
  bool ok = false;
  std::string note;
  double elapsed_s = 0;  // from the key that starts it to the end of the comparison
  double cpu_s = 0;      // the program's CPU over the same span
  long long bytes = 0;   // written to the terminal over the same span
  long long frames = 0;  // terminal updates over the same span
  double max_rss_mb = 0;
};

// Runs the comparison of home and visitor (files in options.data_dir) in tradepal.
TerminalCompareFigures CompareThroughTerminal(const Options& options, const std::string& home,
                                              const std::string& visitor);

enum class ProgramWorkload { kStatistics, kComparison };

struct ProgramTimings {
  bool ok = false;
  std::string note;           // why it failed
  std::vector<double> run_s;  // from the key that starts the workload to its final prompt
  std::vector<double> cat_s;  // cat of the files the workload reads, between the runs
  double load_before = 0;     // the load average before the first run and after the last
  double load_after = 0;
};

// Starts the real tradepal program in a pseudo-terminal (drive H on options.data_dir, home and
// visitor as its catalogues), keys in, screen out, and runs the statistics of home or the
// comparison options.repeats times from its menu, each timed from the key to the final prompt
// on the screen; cat of the same files runs between them.
ProgramTimings TimeInProgram(const Options& options, const std::string& home,
                             const std::string& visitor, ProgramWorkload workload);

}  // namespace tp::bench
