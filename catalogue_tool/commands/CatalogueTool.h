// SPDX-License-Identifier: MIT
// tradepal-catalogue: inspect, export, compare and make catalogues and swap lists from a shell.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tp::catalogue_tool {

// Runs the tool on its arguments (without the program name); results go to out, notes and
// errors (one line each) to err. Returns the exit status: 0, 1 for a failure, 2 for a usage error.
int RunCatalogueTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tp::catalogue_tool
