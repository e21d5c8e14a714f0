// SPDX-License-Identifier: MIT
// The manual pages against the programs: every option a --help lists stands in the page's
// SYNOPSIS, and every option a command accepts is in its --help.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue_tool/commands/Commands.h"
#include "platform/CommandLine.h"
#include "support/HelpOptions.h"
#include "support/TempDir.h"
#include "support/ToolRun.h"

namespace tp {
namespace {

namespace fs = std::filesystem;
using Names = std::set<std::string>;
using test::HelpOptions;

// A page's text with the roff escapes for a minus and a backslash undone.
std::string PageText(const char* page) {
  std::string text = test::ReadFile(fs::path(TRADEPAL_MANUALS) / page);
  for (const auto& [from, to] : {std::pair{"\\-", "-"}, std::pair{"\\e", "\\"}}) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
      text.replace(at, 2, to);
    }
  }
  return text;
}

// The SYNOPSIS of a page by command: the first word after the program's name that is no
// option ("" for none) to the text of its entries (an entry ends at .br).
std::map<std::string, std::string> SynopsisEntries(const std::string& page) {
  const auto start = page.find(".SH SYNOPSIS\n");
  const auto end = page.find("\n.SH ", start + 1);
  std::map<std::string, std::string> entries;
  std::istringstream lines(page.substr(start, end - start));
  std::string entry, command;
  bool first = true;
  for (std::string line; std::getline(lines, line);) {
    if (line == ".br" || line.starts_with(".SH")) {
      if (!first) entries[command] += entry + ' ';
      entry.clear();
      first = true;
      continue;
    }
    if (first) {
      std::istringstream words(line);
      std::string macro, name, word;
      words >> macro >> name >> word;
      command = !word.empty() && word[0] != '-' && word[0] != '[' && word[0] != '{' ? word : "";
      first = false;
    }
    entry += line + ' ';
  }
  if (!first) entries[command] += entry;
  return entries;
}

// The options a synopsis entry names: --long, and each letter of -xyz by its long name.
Names SynopsisOptions(const std::string& entry, const std::map<char, std::string>& letters) {
  const auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  Names names;
  for (std::size_t i = 0; i + 1 < entry.size(); ++i) {
    if (entry[i] != '-') continue;
    if (entry[i + 1] == '-' && i + 2 < entry.size() && is_letter(entry[i + 2])) {
      const auto end =
          std::min(entry.find_first_not_of("abcdefghijklmnopqrstuvwxyz-", i + 2), entry.size());
      names.insert(entry.substr(i + 2, end - i - 2));
      i = end - 1;
    } else if (is_letter(entry[i + 1]) &&
               (i == 0 || std::string_view(" [|{").find(entry[i - 1]) != std::string_view::npos)) {
      for (++i; i < entry.size() && is_letter(entry[i]); ++i) {
        const auto found = letters.find(entry[i]);
        names.insert(found == letters.end() ? std::string("-") + entry[i] : found->second);
      }
    }
  }
  return names;
}

TEST(ManualPages, TheToolsSynopsisNamesEveryOptionOfEachHelp) {
  const std::string page = PageText("tradepal-catalogue.1");
  const auto entries = SynopsisEntries(page);
  const struct {
    const char* name;
    std::span<const catalogue_tool::ToolOption> options;
  } commands[] = {
      {"dump", catalogue_tool::kDumpOptions},   {"compare", catalogue_tool::kCompareOptions},
      {"build", catalogue_tool::kBuildOptions}, {"import", catalogue_tool::kImportOptions},
      {"sort", catalogue_tool::kSortOptions},   {"duplicates", catalogue_tool::kDuplicatesOptions},
      {"club", catalogue_tool::kClubOptions},   {"html", catalogue_tool::kHtmlOptions},
      {"dat", catalogue_tool::kDatOptions},     {"find", catalogue_tool::kFindOptions},
      {"disks", catalogue_tool::kDisksOptions},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command.name);
    const test::ToolRun help = test::RunTool({command.name, "--help"});
    ASSERT_EQ(help.status, 0);
    std::map<char, std::string> letters;
    const Names listed = HelpOptions(help.out, &letters);
    // Every option the command accepts is in its help...
    Names accepted;
    for (const auto& option : command.options) accepted.insert(option.name);
    EXPECT_EQ(listed, accepted) << help.out;
    // ...and in the page's synopsis of the command.
    ASSERT_TRUE(entries.count(command.name));
    EXPECT_EQ(SynopsisOptions(entries.at(command.name), letters), listed)
        << entries.at(command.name);
  }
  // The tool's own options: -h and -V.
  std::map<char, std::string> letters;
  const Names own = HelpOptions(test::RunTool({"--help"}).out, &letters);
  EXPECT_EQ(own, (Names{"help", "version"}));
  ASSERT_TRUE(entries.count(""));
  EXPECT_EQ(SynopsisOptions(entries.at(""), letters), own) << entries.at("");
}

TEST(ManualPages, TheProgramsSynopsisNamesEveryOptionOfItsHelp) {
  const std::string page = PageText("tradepal.1");
  const auto entries = SynopsisEntries(page);
  ASSERT_EQ(entries.size(), 1u);
  std::map<char, std::string> letters;
  const Names listed = HelpOptions(platform::kHelpText, &letters);
  EXPECT_EQ(listed,
            (Names{"drive", "printer", "printer-encoding", "log", "colors", "help", "version"}));
  EXPECT_EQ(SynopsisOptions(entries.begin()->second, letters), listed) << entries.begin()->second;
}

TEST(ManualPages, TheToolsExamplesWorkInAnEmptyFolder) {
  // The examples in the page's order, as one script, with the built tool first on the path.
  const std::string page = PageText("tradepal-catalogue.1");
  std::string script = "set -euo pipefail\n";
  for (auto at = page.find("\n.EX\n"); at != std::string::npos; at = page.find("\n.EX\n", at)) {
    const auto end = page.find("\n.EE\n", at);
    ASSERT_NE(end, std::string::npos);
    script += page.substr(at + 5, end - at - 4);
    at = end;
  }
  test::TempDir dir;
  test::WriteFile(dir / "examples.sh", script);
  const std::string tools = fs::path(TRADEPAL_CATALOGUE_BINARY).parent_path().string();
  const std::string command = "cd '" + dir.path().string() + "' && PATH='" + tools +
                              "':\"$PATH\" bash examples.sh >out.txt 2>err.txt";
  ASSERT_EQ(std::system(command.c_str()), 0) << script << test::ReadFile(dir / "err.txt");
  // What the last example leaves: the visitor's needs as a swap list for the program.
  ASSERT_TRUE(fs::exists(dir / "HOME.SWP"));
  EXPECT_GT(fs::file_size(dir / "HOME.SWP"), 0u);
  EXPECT_EQ(fs::file_size(dir / "HOME.SWP") % 57, 0u);
  EXPECT_TRUE(fs::exists(dir / "swaps/VISITOR.SWP"));
}

}  // namespace
}  // namespace tp
