// SPDX-License-Identifier: MIT
// The tool's command lines, parsed with getopt_long the same way for every command: long and
// short options anywhere before "--", "--" ending them, "-" an operand (standard input or
// output), and -h/--help and -V/--version known to every command.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tp::catalogue_tool {

using Arguments = std::vector<std::string>;

// One option a command takes.
struct ToolOption {
  const char* name;             // the long name, without "--"
  char letter = 0;              // the short name, or 0 when there is none
  const char* value = nullptr;  // the value's name in messages ("FILE"), or none for a flag
};

class CommandLine {
 public:
  // True when the option (by its long name) was given.
  bool Has(std::string_view name) const;
  // The option's value, the last one given; none when the option was not given.
  std::optional<std::string> Value(std::string_view name) const;
  const Arguments& Operands() const { return operands_; }

  bool WantsHelp() const { return Has("help"); }
  bool WantsVersion() const { return Has("version"); }

 private:
  friend CommandLine ParseCommandLine(std::string_view, const Arguments&,
                                      std::span<const ToolOption>, bool);
  std::vector<std::pair<std::string, std::string>> options_;  // long name, value
  Arguments operands_;
};

// Parses a command's arguments (those after its name). Throws a usage error naming the
// command for an unknown option, a missing value or a value given to a flag. With
// stop_at_operand the options end at the first operand (the tool's own, before a command).
CommandLine ParseCommandLine(std::string_view command, const Arguments& args,
                             std::span<const ToolOption> options, bool stop_at_operand = false);

}  // namespace tp::catalogue_tool
