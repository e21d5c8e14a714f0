// SPDX-License-Identifier: MIT
#include "catalogue_tool/CommandLine.h"

#include <getopt.h>

#include <algorithm>

#include "catalogue_tool/ToolError.h"

namespace tp::catalogue_tool {
namespace {

// Turns a list of words into options and operands with getopt_long, and its failures into usage
// errors. ParseCommandLine joins these common options with the command's own, derives getopt's two
// tables from them and records each option under its long name, which is what Has and Value look
// up. getopt keeps its state in globals, so two parses must not run at the same time.
constexpr ToolOption kCommon[] = {{"help", 'h'}, {"version", 'V'}};

// getopt_long's value for an option without a letter: above every byte.
constexpr int kLongOnly = 256;

// The option as the user typed it, for messages: "--name" (without "=value") or "-x".
std::string Typed(const char* word, int letter) {
  const std::string_view text = word;
  // "--out=DIR" gives "--out". In a group of short options the word would not tell which one
  // failed, so the letter is used.
  if (text.starts_with("--")) return std::string(text.substr(0, text.find('=')));
  return std::string("-") + static_cast<char>(letter);
}

}  // namespace

bool CommandLine::Has(std::string_view name) const {
  return std::any_of(options_.begin(), options_.end(),
                     [&](const auto& option) { return option.first == name; });
}

std::optional<std::string> CommandLine::Value(std::string_view name) const {
  // Searched from the end, so "--out A --out B" gives B. A flag that was given yields an empty
  // string, not nullopt.
  for (auto it = options_.rbegin(); it != options_.rend(); ++it) {
    if (it->first == name) return it->second;
  }
  return std::nullopt;
}

CommandLine ParseCommandLine(std::string_view command, const Arguments& args,
                             std::span<const ToolOption> options, bool stop_at_operand) {
  std::vector<ToolOption> accepted(std::begin(kCommon), std::end(kCommon));
  accepted.insert(accepted.end(), options.begin(), options.end());

  // "+" stops at the first operand; ":" tells a missing value from an unknown option.
  std::string letters = stop_at_operand ? "+:" : ":";
  // Row i describes accepted[i], because the index getopt_long reports is used on accepted.
  // Long-only options get distinct values: the third row, without a letter, gets 256 + 2 = 258.
  std::vector<option> table;
  for (std::size_t i = 0; i < accepted.size(); ++i) {
    const ToolOption& entry = accepted[i];
    const int has_arg = entry.value ? required_argument : no_argument;
    table.push_back({entry.name, has_arg, nullptr,
                     entry.letter ? entry.letter : kLongOnly + static_cast<int>(i)});
    // A colon after a letter means that it takes a value: for club the string becomes ":hVT:".
    if (entry.letter) {
      letters += entry.letter;
      if (entry.value) letters += ':';
    }
  }
  // getopt_long finds the end of the table by this row of zeros.
  table.push_back({nullptr, 0, nullptr, 0});

  // getopt_long reorders argv: hand it copies.
  std::vector<std::string> words{"tradepal-catalogue"};
  words.insert(words.end(), args.begin(), args.end());
  // The pointers are taken only once words is complete, since adding to it could move the strings.
  // The first word fills the program's place, which getopt skips.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());

  const std::string prefix = command.empty() ? "" : std::string(command) + ": ";
  CommandLine line;
  // Keeps getopt from printing its own messages; errors are thrown below instead.
  opterr = 0;
  optind = 0;  // starts getopt afresh, its reordering state too
  for (;;) {
    int index = -1;
    const int got = getopt_long(argc, argv.data(), letters.c_str(), table.data(), &index);
    if (got == -1) break;
    const char* word = argv[static_cast<std::size_t>(optind - 1)];
    if (got == '?' || got == ':') {
      const std::string typed = Typed(word, optopt);
      const auto known =
          std::find_if(accepted.begin(), accepted.end(), [&](const ToolOption& entry) {
            return typed == std::string("--") + entry.name ||
                   (entry.letter && typed == std::string("-") + entry.letter);
          });
      if (known == accepted.end()) {
        std::string matches;  // a shortened long name that fits more than one
        for (const ToolOption& entry : accepted) {
          // In club "--n" fits --names, --needs and --no-progress, and all three are listed. A
          // single match has no comma and is not called ambiguous. The length test leaves out
          // short options and a bare "--".
          if (typed.size() > 2 && std::string("--").append(entry.name).starts_with(typed)) {
            matches += std::string(matches.empty() ? "" : ", ") + "--" + entry.name;
          }
        }
        if (matches.find(',') != std::string::npos) {
          throw UsageError(prefix + "option " + typed + " is ambiguous (" + matches + ")");
        }
        throw UsageError(prefix + "unknown option " + typed);
      }
      // The option exists, so its value is at fault: missing where one is needed, or attached with
      // "=" to a flag.
      if (known->value) throw UsageError(prefix + typed + " needs a " + known->value);
      throw UsageError(prefix + typed + " takes no value");
    }
    // getopt_long sets the index for long options only, so a short one is found by its letter. -T
    // and --temporary-directory thus end up under the same name.
    if (index < 0) {
      index = static_cast<int>(std::find_if(accepted.begin(), accepted.end(),
                                            [&](const ToolOption& s) { return s.letter == got; }) -
                               accepted.begin());
    }
    const ToolOption& entry = accepted[static_cast<std::size_t>(index)];
    line.options_.emplace_back(entry.name, entry.value && optarg ? optarg : "");
  }
  // By now getopt_long has moved the operands behind the options, so they start at optind. When
  // stopping at the first operand nothing is moved: "sort -c IN" is kept whole, for the second
  // parse to handle.
  line.operands_.assign(argv.begin() + optind, argv.begin() + argc);
  return line;
}

}  // namespace tp::catalogue_tool
