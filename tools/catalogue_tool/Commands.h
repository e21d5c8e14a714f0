// The tool's subcommands. Each takes the arguments after its name, writes its results to out
// and its notes to err, returns the exit status, and throws ToolError for its one-line errors.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tp::catalogue_tool {

using Arguments = std::vector<std::string>;

int DumpCommand(const Arguments& args, std::ostream& out, std::ostream& err);
int CompareCommand(const Arguments& args, std::ostream& out, std::ostream& err);
int BuildCommand(const Arguments& args, std::ostream& out, std::ostream& err);
int ImportCommand(const Arguments& args, std::ostream& out, std::ostream& err);

extern const char* const kDumpHelp;
extern const char* const kCompareHelp;
extern const char* const kBuildHelp;
extern const char* const kImportHelp;

// True when the arguments ask for the command's help.
bool WantsHelp(const Arguments& args);

}  // namespace tp::catalogue_tool
