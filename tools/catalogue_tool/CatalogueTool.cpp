#include "catalogue_tool/CatalogueTool.h"

#include <exception>
#include <string_view>

#include "catalogue_tool/Commands.h"
#include "catalogue_tool/ToolError.h"

namespace tp::catalogue_tool {
namespace {

constexpr std::string_view kProgram = "tradepal-catalogue";

const char* const kUsage =
    "Usage: tradepal-catalogue COMMAND [ARGUMENTS]\n"
    "Catalogues (88-byte records) and swap lists (57-byte records) from the command line.\n"
    "\n"
    "Commands:\n"
    "  dump FILE [--swap]                 print a catalogue or a swap list as CSV\n"
    "  compare HOME VISITOR [--out DIR]   write VISITOR.SWP and HOME.SWP as the program does\n"
    "  build DIR... -o FILE               catalogue directory trees, one disk per DIR\n"
    "  import LISTING -o FILE             make a catalogue from a readable listing\n"
    "\n"
    "tradepal-catalogue COMMAND --help describes a command; --version prints the version.\n";

struct Command {
  std::string_view name;
  int (*run)(const Arguments&, std::ostream&, std::ostream&);
  const char* help;
};

const Command kCommands[] = {
    {"dump", DumpCommand, kDumpHelp},
    {"compare", CompareCommand, kCompareHelp},
    {"build", BuildCommand, kBuildHelp},
    {"import", ImportCommand, kImportHelp},
};

}  // namespace

bool WantsHelp(const Arguments& args) {
  for (const auto& arg : args) {
    if (arg == "--help" || arg == "-h") return true;
  }
  return false;
}

int RunCatalogueTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    err << kProgram << ": give a command (see " << kProgram << " --help)\n";
    return kExitUsage;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    out << kUsage;
    return 0;
  }
  if (args[0] == "--version") {
    out << kProgram << ' ' << TRADEPAL_VERSION << '\n';
    return 0;
  }
  for (const Command& command : kCommands) {
    if (args[0] != command.name) continue;
    const Arguments rest(args.begin() + 1, args.end());
    if (WantsHelp(rest)) {
      out << command.help;
      return 0;
    }
    try {
      return command.run(rest, out, err);
    } catch (const ToolError& error) {
      err << kProgram << ": " << error.what();
      if (error.status == kExitUsage) {
        err << " (see " << kProgram << ' ' << command.name << " --help)";
      }
      err << '\n';
      return error.status;
    } catch (const std::exception& error) {
      err << kProgram << ": " << command.name << ": " << error.what() << '\n';
      return kExitFailure;
    }
  }
  err << kProgram << ": unknown command " << args[0] << " (see " << kProgram << " --help)\n";
  return kExitUsage;
}

}  // namespace tp::catalogue_tool
