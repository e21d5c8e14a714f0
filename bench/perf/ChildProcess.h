// SPDX-License-Identifier: MIT
// Runs one program as a child process and measures it alone: elapsed time, CPU time and peak
// resident memory (wait4's rusage covers the child and every descendant it waited for).
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tp::bench {

struct ChildResult {
  int exit_status = -1;  // the exit code, or 128 + signal
  double elapsed_s = 0;  // from fork to the end of wait4
  double median_s = 0;   // of several runs, the median of their elapsed times
  double user_s = 0;
  double system_s = 0;
  double max_rss_mb = 0;  // ru_maxrss
  std::string output;     // standard output, when captured
  // Lines "key value" of the captured output.
  std::map<std::string, std::string> values;

  double Cpu() const { return user_s + system_s; }
  double Value(const std::string& key) const;
  std::string Text(const std::string& key) const;
};

// Runs argv[0] (looked up in PATH) in the folder cwd (empty: this one), standard input from
// /dev/null; standard output is captured when capture is true, otherwise it goes to /dev/null.
ChildResult RunChild(const std::vector<std::string>& argv, bool capture,
                     const std::filesystem::path& cwd = {});

// Deletes the swap lists a comparison left in dir: a comparison deletes those it finds before
// it writes its own, which costs it the time to drop their pages (for 10^7 records, 2% of
// its time) and is no part of comparing.
void RemoveSwapLists(const std::filesystem::path& dir);

// Runs a shell command line with /bin/sh -c, standard output to /dev/null unless captured.
ChildResult RunShell(const std::string& command, bool capture = false);

}  // namespace tp::bench
