// SPDX-License-Identifier: MIT
// A description of the machine a benchmark ran on.
#pragma once

#include <filesystem>
#include <string>

namespace tp::bench {

// Markdown lines: CPU model, cores, memory, kernel, the file system of data_dir, the compiler.
std::string DescribeMachine(const std::filesystem::path& data_dir);

// The load average over the last minute (runnable and waiting tasks), from /proc/loadavg.
double LoadAverage();

}  // namespace tp::bench
