/*
 * Runs the tradepal-catalogue program by parsing its command line in two stages: the tool's own
 * options up to the first operand, then the remaining words against the options of the command
 * found. One table ties each command's name to its function, help text and options. Commands
 * report failure by throwing, and the code here turns that into one error line and an exit status.
 */
#include "catalogue_tool/CatalogueTool.h"

#include <exception>
#include <span>
#include <string_view>

#include "catalogue_tool/CommandLine.h"
#include "catalogue_tool/Commands.h"
#include "catalogue_tool/ToolError.h"

namespace tp::catalogue_tool {
namespace {

constexpr std::string_view kProgram = "tradepal-catalogue";

// Written by hand and not built from kCommands, so a new command has to be added in both places.
const char* const kUsage =
    "Usage: tradepal-catalogue [-h | -V] COMMAND [OPTIONS] [ARGUMENTS]\n"
    "Catalogues (88-byte records) and swap lists (57-byte records) from the command line.\n"
    "\n"
    "Commands:\n"
    "  dump FILE [--swap]                 print a catalogue or a swap list as CSV\n"
    "  compare HOME VISITOR [--out DIR]   write VISITOR.SWP and HOME.SWP as the program does\n"
    "  sort IN -o OUT | sort --check IN   put a catalogue in the order the comparison needs\n"
    "  duplicates CAT                     list the files a catalogue holds more than once\n"
    "  club CAT... [--needs M] [--out D]  who has what among 2 to 26 collections\n"
    "  build DIR... -o FILE               catalogue directory trees, one disk per DIR\n"
    "  import LISTING -o FILE             make a catalogue from a readable listing\n"
    "\n"
    "Options may come before or after the arguments; -- ends them. Exit status: 0 done,\n"
    "1 a file could not be read or written, 2 a wrong command line.\n"
    "  -h, --help      this text; tradepal-catalogue COMMAND --help describes a command\n"
    "  -V, --version   the version\n";

struct Command {
  std::string_view name;
  int (*run)(const CommandLine&, std::ostream&, std::ostream&);
  const char* help;
  // A reference, so the options are read when a command runs, and the table does not depend on the
  // order in which globals of different source files are initialised.
  const std::span<const OptionSpec>& options;
};

const Command kCommands[] = {
    {"dump", DumpCommand, kDumpHelp, kDumpOptions},
    {"compare", CompareCommand, kCompareHelp, kCompareOptions},
    {"build", BuildCommand, kBuildHelp, kBuildOptions},
    {"import", ImportCommand, kImportHelp, kImportOptions},
    {"sort", SortCommand, kSortHelp, kSortOptions},
    {"duplicates", DuplicatesCommand, kDuplicatesHelp, kDuplicatesOptions},
    {"club", ClubCommand, kClubHelp, kClubOptions},
};

void PrintVersion(std::ostream& out) {
  out << kProgram << ' ' << TRADEPAL_VERSION << '\n';
}

// One error line; a usage error points at the help.
int Report(const ToolError& error, std::string_view help_of, std::ostream& err) {
  err << kProgram << ": " << error.what();
  // For a build without folders the line reads "tradepal-catalogue: build: give at least one DIR
  // (see tradepal-catalogue build --help)". With an empty help_of the extra blank is dropped too.
  if (error.status == kExitUsage) {
    err << " (see " << kProgram << (help_of.empty() ? "" : " ") << help_of << " --help)";
  }
  err << '\n';
  return error.status;
}

int RunCommand(const Command& command, const Arguments& args, std::ostream& out,
               std::ostream& err) {
  try {
    const CommandLine line = ParseCommandLine(command.name, args, command.options);
    // Answered before the command runs, so "build --help" works although DIR and -o are missing.
    if (line.WantsHelp()) {
      out << command.help;
      return 0;
    }
    if (line.WantsVersion()) {
      PrintVersion(out);
      return 0;
    }
    return command.run(line, out, err);
  } catch (const ToolError& error) {
    // This handler comes first so that the error's own status is returned; the general one below
    // can only give kExitFailure.
    return Report(error, command.name, err);
  } catch (const std::exception& error) {
    // Exceptions from the standard library, such as a filesystem error, do not name the command,
    // so it is added here.
    err << kProgram << ": " << command.name << ": " << error.what() << '\n';
    return kExitFailure;
  }
}

}  // namespace

int RunCatalogueTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // The tool's own options end at the command's name.
  CommandLine line;
  try {
    // Without stopping there, "build --upper DIR" would have --upper checked against the tool's
    // own options. Instead it stays among the operands and is parsed later by RunCommand.
    line = ParseCommandLine("", args, {}, /*stop_at_operand=*/true);
  } catch (const ToolError& error) {
    return Report(error, "", err);
  }
  if (line.WantsHelp()) {
    out << kUsage;
    return 0;
  }
  if (line.WantsVersion()) {
    PrintVersion(out);
    return 0;
  }
  const Arguments& words = line.Operands();
  if (words.empty()) {
    err << kProgram << ": give a command (see " << kProgram << " --help)\n";
    return kExitUsage;
  }
  // Words after "help" are ignored, so "help build" prints the general text.
  if (words[0] == "help") {
    out << kUsage;
    return 0;
  }
  for (const Command& command : kCommands) {
    // Names must match in full and in lower case; abbreviations are not accepted.
    if (words[0] == command.name) {
      return RunCommand(command, Arguments(words.begin() + 1, words.end()), out, err);
    }
  }
  err << kProgram << ": unknown command " << words[0] << " (see " << kProgram << " --help)\n";
  return kExitUsage;
}

}  // namespace tp::catalogue_tool
