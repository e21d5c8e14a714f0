// SPDX-License-Identifier: MIT
#include "support/ToolRun.h"

#include <sstream>

#include "catalogue_tool/commands/CatalogueTool.h"

namespace tp::test {

// Calls the tool's entry point within the test's own process, with string streams catching what it
// writes.
ToolRun RunTool(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = catalogue_tool::RunCatalogueTool(args, out, err);
  return {status, out.str(), err.str()};
}

}  // namespace tp::test
