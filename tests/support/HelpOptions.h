// SPDX-License-Identifier: MIT
// The options a --help text lists, for the tests that hold the manual pages and the shell
// completions to the programs.
#pragma once

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace tp::test {

// The long names of the options a help text lists on lines "  -x, --name ..." or
// "  --name ..."; letters, when given, maps each short letter to its long name.
inline std::set<std::string> HelpOptions(const std::string& help,
                                         std::map<char, std::string>* letters = nullptr) {
  std::set<std::string> names;
  static const std::regex kLine(R"(^  (?:-([A-Za-z]), )?--([a-z][a-z-]*))");
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (!std::regex_search(line, match, kLine)) continue;
    names.insert(match[2]);
    if (letters != nullptr && match[1].matched) (*letters)[match[1].str()[0]] = match[2];
  }
  return names;
}

}  // namespace tp::test
