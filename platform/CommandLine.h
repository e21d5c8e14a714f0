// The program's command line:
//   tradepal [--drive L=DIR]... [--printer DEST] [--colors 8|16|256] [--help] [--version]
// Each option takes its value as the next argument or after "=" (--colors=16).
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tp::platform {

struct CommandLine {
  std::map<char, std::filesystem::path> mounts;  // by upper-case letter; a later one wins
  std::optional<std::string> printer;
  std::optional<int> colours;  // 8, 16 or 256
  bool help = false;
  bool version = false;
};

// A malformed command line; what() is the one-line reason.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The options after the program's name. Throws UsageError.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The usage line, and the usage with a line for each option (for --help).
extern const char* const kUsage;
extern const char* const kHelpText;

}  // namespace tp::platform
