// SPDX-License-Identifier: MIT
// The workloads, each run in a child process of its own: the real operations on a headless
// context (the real Screen with its per-record writes, scripted keys, real files and drives).
// Each prints its figures as "key value" lines on standard output.
#pragma once

#include <string>
#include <vector>

namespace tp::bench {

// args: the workload's name and its arguments (see Workloads.cpp). Returns the exit status.
int RunWorkload(const std::vector<std::string>& args);

}  // namespace tp::bench
