// SPDX-License-Identifier: MIT
// The tool's subcommands. Each takes its parsed command line, writes its results to out and
// its notes to err, returns the exit status, and throws ToolError for its one-line errors.
#pragma once

#include <ostream>
#include <span>
#include <string>

#include "catalogue_tool/CommandLine.h"
#include "catalogue_tool/records/RecordSort.h"

namespace tp::catalogue_tool {

int DumpCommand(const CommandLine& line, std::ostream& out, std::ostream& err);
int CompareCommand(const CommandLine& line, std::ostream& out, std::ostream& err);
int BuildCommand(const CommandLine& line, std::ostream& out, std::ostream& err);
int ImportCommand(const CommandLine& line, std::ostream& out, std::ostream& err);
int HtmlCommand(const CommandLine& line, std::ostream& out, std::ostream& err);
int DatCommand(const CommandLine& line, std::ostream& out, std::ostream& err);

extern const char* const kDumpHelp;
extern const char* const kCompareHelp;
extern const char* const kBuildHelp;
extern const char* const kImportHelp;
extern const char* const kHtmlHelp;
extern const char* const kDatHelp;

// The options each command takes, besides -h/--help and -V/--version.
extern const std::span<const ToolOption> kDumpOptions;
extern const std::span<const ToolOption> kCompareOptions;
extern const std::span<const ToolOption> kBuildOptions;
extern const std::span<const ToolOption> kImportOptions;
extern const std::span<const ToolOption> kHtmlOptions;
extern const std::span<const ToolOption> kDatOptions;

// The commands that search and sum catalogues and swap lists: find, disks.
int FindCommand(const CommandLine& line, std::ostream& out, std::ostream& err);
int DisksCommand(const CommandLine& line, std::ostream& out, std::ostream& err);
extern const char* const kFindHelp;
extern const char* const kDisksHelp;
extern const std::span<const ToolOption> kFindOptions;
extern const std::span<const ToolOption> kDisksOptions;
// The commands that sort catalogues: sort, duplicates, club, and compare --sorted.
int SortCommand(const CommandLine& line, std::ostream& out, std::ostream& err);
int DuplicatesCommand(const CommandLine& line, std::ostream& out, std::ostream& err);
int ClubCommand(const CommandLine& line, std::ostream& out, std::ostream& err);
extern const char* const kSortHelp;
extern const char* const kDuplicatesHelp;
extern const char* const kClubHelp;
extern const std::span<const ToolOption> kSortOptions;
extern const std::span<const ToolOption> kDuplicatesOptions;
extern const std::span<const ToolOption> kClubOptions;
// Their sort's options from the command line: -T/--temporary-directory.
SortOptions SortOptionsOf(const CommandLine& line);

}  // namespace tp::catalogue_tool
