// SPDX-License-Identifier: MIT
// The comparison through the terminal backend, run on the slave side of a pseudo-terminal.
#pragma once

#include <filesystem>
#include <string>

namespace tp::bench {

// Compares home and visitor (files in data_dir) with the real terminal backend presenting the
// screen on standard output; writes "key value" lines (time, CPU, frames) to results.
int TerminalCompare(const std::filesystem::path& data_dir, const std::string& home,
                    const std::string& visitor, const std::filesystem::path& results);

}  // namespace tp::bench
