// SPDX-License-Identifier: MIT
#include "catalogue_tool/commands/CatalogueTool.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <span>
#include <string>
#include <string_view>

#include "catalogue_tool/CommandLine.h"
#include "catalogue_tool/Messages.h"
#include "catalogue_tool/ToolError.h"
#include "catalogue_tool/commands/Commands.h"

namespace tp::catalogue_tool {
namespace {

// Dispatch prints this for -h, --help or the word help. It is plain text, not built from
// kCommands, so a new command has to be added in both places.
const char* const kUsage =
    "Usage: tradepal-catalogue [-h | -V] COMMAND [OPTIONS] [ARGUMENTS]\n"
    "Catalogues (88-byte records) and swap lists (57-byte records) from the shell.\n"
    "\n"
    "Commands:\n"
    "  dump [--swap] FILE                print a catalogue or a swap list as CSV\n"
    "                                    (--json: JSON Lines)\n"
    "  compare HOME VISITOR [--out DIR]  write VISITOR.SWP and HOME.SWP as the\n"
    "                                    program does\n"
    "  sort IN -o OUT                    put a catalogue in the comparison's order\n"
    "  sort -c IN                        check that a catalogue is in that order\n"
    "  duplicates CAT                    the files a catalogue holds more than once\n"
    "  club CAT... [--needs M] [--out D] who has what among 2 to 26 collections\n"
    "  build SOURCE... -o FILE           catalogue folders and disk images (FAT,\n"
    "                                    ISO 9660, in a ZIP), a disk each\n"
    "  import LISTING -o FILE            make a catalogue from a readable listing\n"
    "  html FILE... -o PAGE              one web page of catalogues and swap lists\n"
    "  dat FILE -o OUT.dat               a catalogue or swap list as a Logiqx XML\n"
    "                                    datafile\n"
    "  find PATTERN FILE...              the records whose names match (wildcards,\n"
    "                                    -E a regular expression), and on which disk\n"
    "  disks FILE...                     the disks of each file: their files and bytes\n"
    "\n"
    "Options may come before or after the arguments; -- ends them. Exit status:\n"
    "0 done, 1 a file could not be read or written, 2 a wrong command line (find:\n"
    "0 a record matched, 1 none did, 2 a wrong command line or a file not read).\n"
    "  -h, --help     this text; tradepal-catalogue COMMAND --help describes one\n"
    "  -V, --version  the version\n";

// One row of the command table: Dispatch matches name exactly, parses the remaining words against
// options, and then either prints help or calls run, whose return value becomes the exit status.
struct Command {
  std::string_view name;
  int (*run)(const CommandLine&, std::ostream&, std::ostream&);
  const char* help;
  // A reference, so the span is not read until Dispatch runs and the table does not depend on the
  // order in which globals of other source files are initialised.
  const std::span<const ToolOption>& options;
};

const Command kCommands[] = {
    {"dump", DumpCommand, kDumpHelp, kDumpOptions},
    {"compare", CompareCommand, kCompareHelp, kCompareOptions},
    {"build", BuildCommand, kBuildHelp, kBuildOptions},
    {"import", ImportCommand, kImportHelp, kImportOptions},
    {"sort", SortCommand, kSortHelp, kSortOptions},
    {"duplicates", DuplicatesCommand, kDuplicatesHelp, kDuplicatesOptions},
    {"club", ClubCommand, kClubHelp, kClubOptions},
    {"html", HtmlCommand, kHtmlHelp, kHtmlOptions},
    {"dat", DatCommand, kDatHelp, kDatOptions},
    {"find", FindCommand, kFindHelp, kFindOptions},
    {"disks", DisksCommand, kDisksHelp, kDisksOptions},
};

// Shared by the tool's own --version and that of each command, so both print the same line.
void PrintVersion(std::ostream& out) {
  out << kProgram << ' ' << TRADEPAL_VERSION << '\n';
}

// One error line; a usage error points at the help of the command (none: the tool's).
int Report(const ToolError& error, std::string_view command, std::ostream& err) {
  std::string message = error.what();
  if (error.status == kExitUsage) {
    // The space goes in only with a command: for build the hint ends in " build --help", for the
    // tool itself in " --help".
    message += " (see " + std::string(kProgram) + (command.empty() ? "" : " ") +
               std::string(command) + " --help)";
  }
  Note(err, message);
  return error.status;
}

// Runs the command line; failures and usage errors are thrown. command names the command
// once it is known, for the messages.
int Dispatch(const Arguments& args, std::ostream& out, std::ostream& err,
             std::string_view& command) {
  // The tool's own options end at the command's name.
  const CommandLine tool_line = ParseCommandLine("", args, {}, /*stop_at_operand=*/true);
  const Arguments& words = tool_line.Operands();
  // Help is looked at before the version, so -h -V prints the help. As only the first word is
  // compared, "help build" prints this general text too.
  if (tool_line.WantsHelp() || (!words.empty() && words[0] == "help")) {
    out << kUsage;
    return 0;
  }
  if (tool_line.WantsVersion()) {
    PrintVersion(out);
    return 0;
  }
  // Comes after help and version, which are valid without a command.
  if (words.empty()) throw UsageError("give a command");
  const auto found = std::find_if(std::begin(kCommands), std::end(kCommands),
                                  [&](const Command& c) { return c.name == words[0]; });
  if (found == std::end(kCommands)) throw UsageError("unknown command " + words[0]);
  // Set before the command's options are parsed, so that a usage error from there on points at
  // this command's help. An unknown command leaves it empty, and the hint names the tool's help.
  command = found->name;
  // The second parse leaves out the command's name: of "build A -o B" it gets "A -o B", with the
  // options build declares.
  const CommandLine line =
      ParseCommandLine(found->name, Arguments(words.begin() + 1, words.end()), found->options);
  // Answered before run, so "build --help" works although build itself insists on a SOURCE and -o.
  if (line.WantsHelp()) {
    out << found->help;
    return 0;
  }
  if (line.WantsVersion()) {
    PrintVersion(out);
    return 0;
  }
  if (line.Has("progress") && line.Has("no-progress")) {
    throw UsageError(std::string(found->name) + ": --progress or --no-progress, not both");
  }
  return found->run(line, out, err);
}

}  // namespace

// Turns whatever Dispatch throws into one error line and an exit status. ToolError is itself a
// std::exception, so its handler has to come first, or a usage error would return 1 instead of 2.
int RunCatalogueTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string_view command;
  int status = 0;
  try {
    // Dispatch fills command through a reference, so the handlers still know the name after a
    // throw.
    status = Dispatch(args, out, err, command);
  } catch (const ToolError& error) {
    // A usage error of the tool's own line points at the tool's help.
    return Report(error, error.status == kExitUsage ? command : "", err);
  } catch (const std::exception& error) {
    Note(err, std::string(command) + (command.empty() ? "" : ": ") + error.what());
    return kExitFailure;
  }
  // Clears what an earlier call may have left, so the message below cannot give an unrelated
  // reason. If the flush sets no errno, EIO is reported.
  errno = 0;
  out.flush();
  // Buffered output may fail only when flushed, on a full disk for example. Without this test a
  // cut-off listing would still return 0.
  if (!out) {
    Note(err, std::string("cannot write the output: ") + std::strerror(errno ? errno : EIO));
    // find's status for trouble is 2, above its 1 for "none matched".
    return std::max(status, kExitFailure);
  }
  return status;
}

}  // namespace tp::catalogue_tool
