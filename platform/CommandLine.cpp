#include "platform/CommandLine.h"

namespace tp::platform {

const char* const kUsage =
    "usage: tradepal [--drive L=DIR]... [--printer DEST] [--colors 8|16|256] [--help] "
    "[--version]\n";

const char* const kHelpText =
    "usage: tradepal [--drive L=DIR]... [--printer DEST] [--colors 8|16|256] [--help] "
    "[--version]\n"
    "\n"
    "  --drive L=DIR      mount directory DIR as drive letter L (A to Z); may repeat\n"
    "  --printer DEST     where printouts go: a device or file path (appended to), or\n"
    "                     |COMMAND to pipe each printout to /bin/sh -c COMMAND (default |lp)\n"
    "  --colors N         use 8, 16 or 256 colours whatever the terminal's description says\n"
    "  --help             show this text and exit\n"
    "  --version          show the version and exit\n"
    "\n"
    "Settings are kept in TRADEPAL.CFG in the current directory; drive L is otherwise the\n"
    "folder drives/L (or drives/l) of the current directory.\n";

namespace {

void ParseDrive(CommandLine& line, const std::string& value) {
  const auto eq = value.find('=');
  const char c = value.empty() ? '\0' : value[0];
  if (eq != 1 || !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) {
    throw UsageError("--drive wants L=DIR with a drive letter A to Z, not '" + value + "'");
  }
  if (value.size() == 2) throw UsageError("--drive " + value + " names no directory");
  const char letter = c >= 'a' ? static_cast<char>(c - 'a' + 'A') : c;
  line.mounts[letter] = value.substr(2);
}

void ParseColours(CommandLine& line, const std::string& value) {
  if (value == "8" || value == "16" || value == "256") {
    line.colours = std::stoi(value);
  } else {
    throw UsageError("--colors wants 8, 16 or 256, not '" + value + "'");
  }
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> value;
    if (name.starts_with("--")) {
      if (const auto eq = name.find('='); eq != std::string::npos) {
        value = name.substr(eq + 1);
        name.resize(eq);
      }
    }
    const bool takes_value = name == "--drive" || name == "--printer" || name == "--colors";
    if (takes_value && !value) {
      if (i + 1 >= args.size()) throw UsageError(name + " needs a value");
      value = args[++i];
    }
    if (name == "--drive") {
      ParseDrive(line, *value);
    } else if (name == "--printer") {
      if (value->empty()) throw UsageError("--printer needs a destination");
      line.printer = *value;
    } else if (name == "--colors") {
      ParseColours(line, *value);
    } else if ((name == "--help" || name == "--version") && !value) {
      (name == "--help" ? line.help : line.version) = true;
    } else if (name.starts_with("-")) {
      throw UsageError("unknown option '" + args[i] + "'");
    } else {
      throw UsageError("unexpected argument '" + args[i] + "'");
    }
  }
  return line;
}

}  // namespace tp::platform
