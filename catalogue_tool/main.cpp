// SPDX-License-Identifier: MIT
// tradepal-catalogue: the companion command-line tool.
#include <iostream>
#include <string>
#include <vector>

#include "catalogue_tool/commands/CatalogueTool.h"
#include "catalogue_tool/files/TempFiles.h"
#include "platform/StandardStreams.h"

// Prepares the standard streams and the removal of temporaries on a signal before the command
// runs, then returns the command's result as the exit status.
int main(int argc, char** argv) {
  tp::platform::OpenClosedStandardStreams();
  tp::catalogue_tool::RemoveTemporariesOnSignal();
  const std::vector<std::string> args(argv + 1, argv + argc);
  return tp::catalogue_tool::RunCatalogueTool(args, std::cout, std::cerr);
}
