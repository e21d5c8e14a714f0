// SPDX-License-Identifier: MIT
// tradepal-catalogue run in-process, its standard output and error kept as texts.
#pragma once

#include <string>
#include <vector>

namespace tp::test {

struct ToolRun {
  int status;
  std::string out, err;
};

// The tool with args (the words after its name).
ToolRun RunTool(const std::vector<std::string>& args);

}  // namespace tp::test
