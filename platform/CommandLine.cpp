// SPDX-License-Identifier: MIT
#include "platform/CommandLine.h"

#include <getopt.h>

#include <algorithm>

namespace tp::platform {

// Turns the argument strings into a CommandLine through getopt_long and throws UsageError at the
// first argument it cannot accept. ParseCommandLine loops over the options and passes values with
// a syntax of their own to the Parse helpers, which fill in the same CommandLine. Help and version
// only set flags, so a bad argument after them still throws. The scan's state lives in getopt's
// global variables, so two threads must not parse at once.
#define TRADEPAL_USAGE                                              \
  "usage: tradepal [--drive L=DIR]... [--printer DEST]\n"           \
  "                [--printer-encoding cp437|utf-8] [--log FILE]\n" \
  "                [--colors 8|16|256] [-h|--help] [-V|--version] [--]\n"

const char* const kUsage = TRADEPAL_USAGE;

// The usage text is a macro because only string literals join at compile time.
const char* const kHelpText = TRADEPAL_USAGE
    "\n"
    "  --drive L=DIR       mount directory DIR as drive L (A to Z); may repeat\n"
    "  --printer DEST      where printouts go: a printer device or a file (appended\n"
    "                      to), or |COMMAND: each printout to /bin/sh -c COMMAND;\n"
    "                      the default is the spooler, lp, a list page to a sheet\n"
    "  --printer-encoding E\n"
    "                      cp437 (the PC printer's bytes) or utf-8; unless told, a\n"
    "                      device or file gets cp437 and a command utf-8\n"
    "  --log FILE          append each failure, with its time, to FILE at once\n"
    "  --colors N          8, 16 or 256 colours, whatever the terminal says it has\n"
    "  -h, --help          show this text and exit\n"
    "  -V, --version       show the version and exit\n"
    "\n"
    "Settings are kept in TRADEPAL.CFG in the current directory; drive L is\n"
    "otherwise the folder drives/L (or drives/l) of the current directory.\n"
    "The error dialogs name no file: each failure's file, host path and reason\n"
    "go to standard error when the program ends (and to the --log file at once).\n";

#undef TRADEPAL_USAGE

namespace {

// Starting at 256 keeps these clear of the characters getopt_long also returns, such as 'h' and
// ':'.
enum Option { kDrive = 256, kPrinter, kPrinterEncoding, kLog, kColors };

// The first "=" must stand at index 1: "c=/a=b" mounts /a=b as C, while "CD=/x" and "=/x" are
// refused. Whether the directory exists is not checked here.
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
  // Compared as text, so "016" and "+8" are refused and stoi cannot fail.
  if (value == "8" || value == "16" || value == "256") {
    line.colours = std::stoi(value);
  } else {
    throw UsageError("--colors wants 8, 16 or 256, not '" + value + "'");
  }
}

void ParseEncoding(CommandLine& line, const std::string& value) {
  if (value == "cp437") {
    line.printer_encoding = PrinterEncoding::kCp437;
  } else if (value == "utf-8" || value == "utf8") {
    line.printer_encoding = PrinterEncoding::kUtf8;
  } else {
    throw UsageError("--printer-encoding wants cp437 or utf-8, not '" + value + "'");
  }
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  std::vector<std::string> words;
  words.reserve(args.size() + 1);
  words.emplace_back("tradepal");
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of words, which must not be resized or reassigned while
  // argv is in use.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());

  static const option kOptions[] = {
      {"drive", required_argument, nullptr, kDrive},
      {"printer", required_argument, nullptr, kPrinter},
      {"printer-encoding", required_argument, nullptr, kPrinterEncoding},
      {"log", required_argument, nullptr, kLog},
      {"colors", required_argument, nullptr, kColors},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  CommandLine line;
  optind = 0;  // a fresh scan (glibc), for each call
  opterr = 0;  // the messages are ours
  for (;;) {
    // Taken before the call moves optind on. It is 0 on the first pass, which the clamp below
    // raises to 1. With no arguments the clamp's bounds would cross, but the loop ends before
    // reaching it.
    const int previous = optind;
    // "+" stops at the first argument that is not an option; ":" makes a missing value return ':'
    // instead of '?'.
    const int option = ::getopt_long(argc, argv.data(), "+:hV", kOptions, nullptr);
    if (option == -1) break;
    // The argument that getopt_long just looked at, for messages.
    const std::string word = words[static_cast<std::size_t>(std::clamp(previous, 1, argc - 1))];
    const bool short_option = !word.starts_with("--");
    const std::string value = optarg != nullptr ? optarg : "";
    switch (option) {
      case kDrive:
        ParseDrive(line, value);
        break;
      case kPrinter:
        // Reached by "--printer=" or an empty next argument; getopt_long accepts both as values.
        if (value.empty()) throw UsageError("--printer needs a destination");
        line.printer = value;
        break;
      case kPrinterEncoding:
        ParseEncoding(line, value);
        break;
      case kLog:
        if (value.empty()) throw UsageError("--log needs a file");
        line.log = value;
        break;
      case kColors:
        ParseColours(line, value);
        break;
      case 'h':
        line.help = true;
        break;
      case 'V':
        line.version = true;
        break;
      case ':':  // only long options take values
        throw UsageError(word.substr(0, word.find('=')) + " needs a value");
      default:
        // For --help=x optopt is 'h' too, so the dashes decide which message fits. A byte outside
        // ASCII gets the whole word instead, as it may be only part of a UTF-8 character.
        if (short_option && optopt > 0 && optopt < 128) {
          throw UsageError(std::string("unknown option '-") + static_cast<char>(optopt) + "'");
        }
        throw UsageError("unknown option '" + word + "'");
    }
  }
  // Nothing positional is accepted, even after "--".
  if (optind < argc) {
    throw UsageError("unexpected argument '" + words[static_cast<std::size_t>(optind)] + "'");
  }
  return line;
}

}  // namespace tp::platform
