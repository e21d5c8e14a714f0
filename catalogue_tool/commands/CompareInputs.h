// SPDX-License-Identifier: MIT
// What compare adds to the program's comparison: sorted copies of the catalogues compared
// instead, and the conflicts, the names both hold at different sizes.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "catalogue_tool/CommandLine.h"
#include "catalogue_tool/files/OutputFile.h"
#include "catalogue_tool/files/TempFiles.h"

namespace tp::catalogue_tool {

class Progress;

// The two catalogues that compare reads: as given; or, with --sorted, sorted copies in a
// temporary folder that goes with this (the sorts told to progress, where given).
class CompareInputs {
 public:
  CompareInputs(const CommandLine& line, const std::string& home, const std::string& visitor,
                Progress* progress = nullptr);
  const std::filesystem::path& Home() const { return home_; }
  const std::filesystem::path& Visitor() const { return visitor_; }

 private:
  std::optional<TempFolder> folder_;
  std::filesystem::path home_, visitor_;
};

// Writes to result, left for the caller to commit, the CSV of the names that both catalogues
// hold where the first file of the name in each (in name order, the one the comparison
// matches) differs in size: file_name,home_disk,home_size,visitor_disk,visitor_size.
void WriteConflicts(const CommandLine& line, const CompareInputs& inputs, OutputFile& result);

// compare --by-content (ContentCompare.cpp), duplicates --by-content and club --by-content
// (ContentDuplicates.cpp; the club's members named, and the one whose needs are asked for).
int CompareByContent(const CommandLine& line, std::ostream& out, std::ostream& err);
int DuplicatesByContent(const CommandLine& line, std::ostream& out, std::ostream& err);
int ClubByContent(const CommandLine& line, const std::vector<std::string>& names,
                  std::optional<std::size_t> needy, std::ostream& out, std::ostream& err);

// Writes at list_sums the sums of the swap list at list, made from catalogue (the records of
// the list in its order) when catalogue has sums beside it; nothing when it has none.
// ToolError when the sums do not belong to the catalogue.
void StageSwapListSums(const std::string& catalogue, const std::filesystem::path& list,
                       const std::filesystem::path& list_sums);

}  // namespace tp::catalogue_tool
