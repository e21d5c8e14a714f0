// SPDX-License-Identifier: MIT
// The options a --help text lists, for the tests that hold the manual pages and the shell
// completions to the programs.
#pragma once

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

namespace tp::test {

// The long names of the options a help text lists on lines "  -x, --name ...", "  --name ..."
// or "      --name ..." (beside options with letters); letters, when given, maps each short
// letter to its long name.
inline std::set<std::string> HelpOptions(const std::string& help,
                                         std::map<char, std::string>* letters = nullptr) {
  const auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  std::set<std::string> names;
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    std::string_view rest = line;
    if (rest.starts_with("      --")) rest.remove_prefix(4);
    if (!rest.starts_with("  -")) continue;
    rest.remove_prefix(2);
    char letter = 0;
    if (rest.size() > 6 && is_letter(rest[1]) && rest.substr(2, 4) == ", --") {
      letter = rest[1];
      rest.remove_prefix(4);
    }
    if (!rest.starts_with("--") || rest.size() < 3 || !is_letter(rest[2])) continue;
    rest.remove_prefix(2);
    const std::string name(rest.substr(0, rest.find_first_not_of("abcdefghijklmnopqrstuvwxyz-")));
    names.insert(name);
    if (letters != nullptr && letter != 0) (*letters)[letter] = name;
  }
  return names;
}

}  // namespace tp::test
