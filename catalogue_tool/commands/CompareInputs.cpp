// SPDX-License-Identifier: MIT
#include "catalogue_tool/commands/CompareInputs.h"

#include <array>
#include <cstring>
#include <sstream>
#include <string_view>

#include "catalogue/CatalogueRecord.h"
#include "catalogue_tool/ToolError.h"
#include "catalogue_tool/commands/Commands.h"
#include "catalogue_tool/files/OutputFile.h"
#include "catalogue_tool/records/RecordCells.h"
#include "catalogue_tool/records/RecordSort.h"

namespace tp::catalogue_tool {
namespace {

namespace fs = std::filesystem;
using catalogue::CatalogueRecord;
using catalogue::kFileNameOffset;

// The sorted copy of file in the temporary folder's sub-folder, under the file's own name.
fs::path SortedCopy(const std::string& file, TempFolder& temp, const char* sub,
                    const SortOptions& options) {
  const fs::path folder = temp.Path() / sub;
  temp.Track(folder, /*folder=*/true);
  fs::create_directory(folder);
  const fs::path copy = folder / fs::path(file).filename();
  temp.Track(copy, /*folder=*/false);
  SortedRecords sorted = SortCatalogue(file, options);
  std::ostringstream unused;
  OutputFile result(copy.string(), unused);
  while (sorted.Next()) result.Append(sorted.Record());
  result.Commit();
  return copy;
}

// The first record of the name on top, and the records after it of the same name passed over.
struct NameGroup {
  std::array<std::uint8_t, catalogue::kCatalogueRecordLength> first;
  const std::uint8_t* Name() const { return first.data() + kFileNameOffset; }
};

// Moves sorted to its next name: copies the current record into group and skips its equals.
// False when the records are exhausted.
bool NextGroup(SortedRecords& sorted, bool& has_record, NameGroup& group) {
  if (!has_record) return false;
  std::memcpy(group.first.data(), sorted.Record().data(), group.first.size());
  do {
    has_record = sorted.Next();
  } while (has_record && catalogue::CompareFileNames(sorted.Record().data() + kFileNameOffset,
                                                     group.Name()) == 0);
  return true;
}

}  // namespace

CompareInputs::CompareInputs(const CommandLine& line, const std::string& home,
                             const std::string& visitor, Progress* progress) {
  if (line.Has("sorted")) {
    SortOptions options = SortOptionsOf(line);
    options.progress = progress;
    folder_.emplace(options.temp_parent);
    options.phase = "sorting the home catalogue";
    home_ = SortedCopy(home, *folder_, "home", options);
    options.phase = "sorting the visitor catalogue";
    visitor_ = SortedCopy(visitor, *folder_, "visitor", options);
    return;
  }
  home_ = home;
  visitor_ = visitor;
}

void WriteConflicts(const CommandLine& line, const CompareInputs& inputs, OutputFile& result) {
  const CellStyle style = CellStyleOf(line);
  // Both are read at once: they share the memory of one sort.
  SortOptions options = SortOptionsOf(line);
  options.memory_bytes /= 2;
  SortedRecords home = SortCatalogue(inputs.Home().string(), options);
  SortedRecords visitor = SortCatalogue(inputs.Visitor().string(), options);
  result.Append(std::string_view("file_name,home_disk,home_size,visitor_disk,visitor_size\n"));
  bool home_left = home.Next(), visitor_left = visitor.Next();
  NameGroup h{}, v{};
  bool have_h = NextGroup(home, home_left, h), have_v = NextGroup(visitor, visitor_left, v);
  while (have_h && have_v) {
    const int order = catalogue::CompareFileNames(h.Name(), v.Name());
    if (order == 0) {
      const CatalogueRecord a(h.first), b(v.first);
      const std::uint32_t size_a = ExactFileSize(a.FileSize()),
                          size_b = ExactFileSize(b.FileSize());
      if (size_a != size_b) {
        result.Append(TextCell(a.FileName(), style) + ',' + TextCell(a.DiskName(), style) + ',' +
                      std::to_string(size_a) + ',' + TextCell(b.DiskName(), style) + ',' +
                      std::to_string(size_b) + '\n');
      }
    }
    if (order <= 0) have_h = NextGroup(home, home_left, h);
    if (order >= 0) have_v = NextGroup(visitor, visitor_left, v);
  }
}

}  // namespace tp::catalogue_tool
