// SPDX-License-Identifier: MIT
// tradepal-catalogue build over floppy images as a collector's archive holds them, run as users
// run it (the real tool in a child process): its time and its peak memory, which stays the
// same whatever the number of images.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "BenchmarkRun.h"
#include "Report.h"

namespace tp::bench {

Table MediaTable(const Options& options);
// build over a host folder of 200,000 files, against find listing them.
Table FolderTable(const Options& options);

// count floppy images (FLOPPYnnnn.IMG) in data_dir, made once and kept: their paths.
std::vector<std::string> FloppyImages(const std::filesystem::path& data_dir, int count);

}  // namespace tp::bench
