// SPDX-License-Identifier: MIT
// The program's command line (parsed with getopt_long):
//   tradepal [--drive L=DIR]... [--printer DEST] [--printer-encoding cp437|utf-8]
//            [--log FILE] [--colors 8|16|256] [-h|--help] [-V|--version] [--]
// A long option takes its value as the next argument or after "=" (--colors=16).
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Printer.h"

namespace tp::platform {

struct CommandLine {
  std::map<char, std::filesystem::path> mounts;  // by upper-case letter; a later one wins
  std::optional<std::string> printer;
  std::optional<PrinterEncoding> printer_encoding;
  std::optional<std::string> log;
  std::optional<int> colours;  // 8, 16 or 256
  bool help = false;
  bool version = false;
};

// A malformed command line; what() is the one-line reason.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The arguments after the program's name. Throws UsageError.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The usage line, and the usage with a line for each option (for --help).
extern const char* const kUsage;
extern const char* const kHelpText;

}  // namespace tp::platform
