// SPDX-License-Identifier: MIT
// The bash completions of both programs, installed with them by cmake --install into a prefix
// of their own, found there by bash-completion's own loader and run in a real bash.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/CommandLine.h"
#include "support/HelpOptions.h"
#include "support/TempDir.h"
#include "support/ToolRun.h"

namespace tp {
namespace {

namespace fs = std::filesystem;
using Words = std::set<std::string>;

// The lines, each completed at its end as readline would ask for it, one answer a line: the
// completions in their order, separated by blanks.
std::vector<std::string> Complete(const std::vector<std::string>& lines) {
  test::TempDir prefix, work;
  const std::string to = prefix.path().string();
  const std::string install =
      "'" CMAKE_COMMAND "' --install '" TRADEPAL_BUILD_DIR "' --prefix '" + to + "' >/dev/null";
  EXPECT_EQ(std::system(install.c_str()), 0);

  // A folder with catalogues, a swap list, other files and a folder to choose from.
  for (const char* file : {"HOME.DTA", "a.swp", "zz.dta", "b.txt", "c.csv"}) {
    test::WriteFile(work / file, "");
  }
  fs::create_directories(work / "disks/DISK01");

  std::string script = R"(set -u
source /usr/share/bash-completion/bash_completion
__load_completion tradepal-catalogue && __load_completion tradepal || exit 3
try() {
  COMP_LINE=$1
  COMP_POINT=${#COMP_LINE}
  local IFS=$' \t\n' func
  # Words as readline splits them: at blanks, and "=" a word of its own.
  read -ra COMP_WORDS <<<"${COMP_LINE//=/ = }"
  [[ $COMP_LINE == *[\ =] ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  func=$(complete -p "${COMP_WORDS[0]}" | sed -E 's/.*-F ([^ ]+) .*/\1/')
  COMPREPLY=()
  "$func" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  echo "${COMPREPLY[*]}"
}
)";
  for (const std::string& line : lines) script += "try '" + line + "'\n";
  test::WriteFile(prefix / "complete.sh", script);
  // The installed programs too: the completions read their options from their --help.
  const std::string run = "cd '" + work.path().string() + "' && PATH='" + to +
                          "/bin':\"$PATH\" XDG_DATA_DIRS='" + to +
                          "/share' BASH_COMPLETION_USER_DIR=/nonexistent bash '" + to +
                          "/complete.sh' >'" + to + "/answers' 2>'" + to + "/errors'";
  EXPECT_EQ(std::system(run.c_str()), 0) << test::ReadFile(prefix / "errors");
  EXPECT_EQ(test::ReadFile(prefix / "errors"), "");
  std::vector<std::string> answers;
  std::istringstream in(test::ReadFile(prefix / "answers"));
  for (std::string answer; std::getline(in, answer);) answers.push_back(answer);
  EXPECT_EQ(answers.size(), lines.size());
  answers.resize(lines.size());
  return answers;
}

Words Split(const std::string& text) {
  std::istringstream in(text);
  return Words(std::istream_iterator<std::string>(in), std::istream_iterator<std::string>());
}

// The options of a help text as --names, with --help and --version.
Words LongOptions(const std::string& help) {
  Words words{"--help", "--version"};
  for (const std::string& name : test::HelpOptions(help)) words.insert("--" + name);
  return words;
}

TEST(BashCompletion, CommandsOptionsAndFilesOfBothPrograms) {
  const char* const commands[] = {"dump", "compare", "build", "import", "sort", "duplicates",
                                  "club", "html",    "dat",   "find",   "disks"};
  std::vector<std::string> lines = {
      "tradepal-catalogue ",
      "tradepal-catalogue du",
      "tradepal-catalogue --",
      "tradepal-catalogue dump ",
      "tradepal-catalogue sort zz.dta -o ",
      "tradepal-catalogue build ",
      "tradepal-catalogue build --disk-name ",
      "tradepal-catalogue dump --max-input ",
      "tradepal-catalogue compare HOME.DTA zz.dta --out=",
      "tradepal-catalogue club HOME.DTA zz.dta -T ",
      "tradepal-catalogue dump -- --",
      "tradepal --",
      "tradepal --drive C=",
      "tradepal --colors ",
      "tradepal --printer-encoding ",
  };
  for (const char* command : commands)
    lines.push_back(std::string("tradepal-catalogue ") + command + " --");
  const std::vector<std::string> answers = Complete(lines);

  // The commands in the order the tool's --help lists them.
  EXPECT_EQ(answers[0], "dump compare sort duplicates club build import html dat find disks help");
  EXPECT_EQ(answers[1], "dump duplicates");
  EXPECT_EQ(answers[2], "--help --version");
  // Where a catalogue is expected: catalogues and swap lists first, then the rest.
  for (const std::string& answer : {answers[3], answers[4]}) {
    std::istringstream in(answer);
    std::vector<std::string> words{std::istream_iterator<std::string>(in),
                                   std::istream_iterator<std::string>()};
    ASSERT_EQ(words.size(), 6u) << answer;
    EXPECT_EQ(Words(words.begin(), words.begin() + 3), (Words{"HOME.DTA", "a.swp", "zz.dta"}))
        << answer;
    EXPECT_EQ(Words(words.begin() + 3, words.end()), (Words{"b.txt", "c.csv", "disks"})) << answer;
  }
  // build's sources: folders and images, any file.
  EXPECT_EQ(Split(answers[5]), (Words{"HOME.DTA", "a.swp", "zz.dta", "b.txt", "c.csv", "disks"}));
  EXPECT_EQ(answers[6], "label file");
  EXPECT_EQ(answers[7], "");  // a number
  // Where a folder is expected: folders only.
  EXPECT_EQ(answers[8], "disks");
  EXPECT_EQ(answers[9], "disks");
  EXPECT_EQ(answers[10], "");  // after "--", a file whose name begins with "--"
  EXPECT_EQ(Split(answers[11]), LongOptions(platform::kHelpText));
  EXPECT_EQ(answers[12], "disks");
  EXPECT_EQ(answers[13], "8 16 256");
  EXPECT_EQ(answers[14], "cp437 utf-8");
  // Each command's options are those its --help lists.
  for (std::size_t i = 0; i < std::size(commands); ++i) {
    const test::ToolRun help = test::RunTool({commands[i], "--help"});
    EXPECT_EQ(Split(answers[15 + i]), LongOptions(help.out)) << commands[i];
  }
}

}  // namespace
}  // namespace tp
