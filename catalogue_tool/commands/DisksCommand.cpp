// SPDX-License-Identifier: MIT
// disks FILE...: the disks of each catalogue or swap list, their files and bytes.
#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "catalogue/CatalogueRecord.h"
#include "catalogue_tool/Figures.h"
#include "catalogue_tool/Messages.h"
#include "catalogue_tool/Progress.h"
#include "catalogue_tool/ToolError.h"
#include "catalogue_tool/commands/Commands.h"
#include "catalogue_tool/files/InputFile.h"
#include "catalogue_tool/records/RecordCells.h"
#include "catalogue_tool/records/RecordLayout.h"
#include "catalogue_tool/records/RowWriter.h"
#include "catalogue_tool/records/TextOut.h"
#include "platform/Failures.h"

namespace tp::catalogue_tool {

const char* const kDisksHelp =
    "Usage: tradepal-catalogue disks [--csv | --json] [--swap] FILE...\n"
    "Prints a line a disk of each catalogue or swap list FILE, in disk-name order:\n"
    "the file, the disk's name, its files and their bytes; then a line of the\n"
    "file's totals. A FILE whose name ends in .SWP (any case) is read as a swap\n"
    "list; - is standard input. What is on disk X: find '*' --disk X FILE.\n"
    "  --csv   CSV instead, a row a disk: catalogue,disk_name,files,bytes\n"
    "  --json  JSON Lines instead: an object a disk with those keys, files and bytes\n"
    "          as numbers\n"
    "  --swap  read every FILE as a swap list\n";

namespace {

constexpr ToolOption kOptions[] = {{"csv"}, {"json"}, {"swap"}};

using DiskName = std::array<char, catalogue::kDiskNameLength>;

struct Totals {
  std::uint64_t files = 0, bytes = 0;
};

// The most disks one file may have: a disk is a few dozen bytes here, and a collection has
// thousands, so the table stays small; a file past it is refused rather than held.
constexpr std::size_t kMaxDisks = std::size_t{1} << 18;

// The disks of one file, its records read once, a run of the read-ahead window at a time.
std::map<DiskName, Totals> DisksOf(const std::string& file, bool swap, Progress& progress) {
  const RecordLayout& layout = swap ? kSwapLayout : kCatalogueLayout;
  auto records = OpenInputFile(file, layout.length, swap ? "swap list" : "catalogue", swap);
  const std::string name = records.Path().string();
  const std::uint64_t bytes = records.Length();
  if (bytes % layout.length != 0)
    throw PartialRecordError(name, bytes % layout.length, layout.length);
  records.HoldLength(bytes, "the count");
  const auto whole = static_cast<std::int64_t>(bytes / layout.length);
  progress.Phase("counting " + name, whole);
  std::map<DiskName, Totals> disks;
  ForEachRecord(records, layout, whole, progress, [&](std::int64_t, const std::uint8_t* record) {
    DiskName disk;
    const std::string_view stored = layout.Disk(record);
    // A zero byte shows as a blank: the same disk as the one with a blank there.
    std::transform(stored.begin(), stored.end(), disk.begin(),
                   [](char c) { return c == 0 ? ' ' : c; });
    Totals& totals = disks[disk];
    ++totals.files;
    totals.bytes += layout.Size(record);
    if (disks.size() > kMaxDisks) {
      throw ToolError(name + ": more than " + Grouped(std::uint64_t{kMaxDisks}) +
                      " disks, the most that disks takes");
    }
  });
  return disks;
}

// One line: the file, a first column (a disk's name as dump shows it, or the count of
// disks), the files and the bytes, in columns.
void Line(TextOut& text, const std::string& shown, std::size_t file_width, std::string_view first,
          bool stored, const Totals& totals) {
  const auto blanks = [&](std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) text.Put(' ');
  };
  text.Put(shown);
  blanks(file_width - Columns(shown) + 2);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(first.data());
  const std::size_t length = stored ? TrimmedLength(bytes, first.size()) : first.size();
  if (stored) {
    PutStoredText(text, bytes, length, TextEscape::kNone);
  } else {
    text.Put(first);
  }
  const std::string files = Counted(static_cast<std::int64_t>(totals.files), "file", "files");
  blanks(std::max<std::size_t>(catalogue::kDiskNameLength, length) - length + 2 +
         (files.size() < 15 ? 15 - files.size() : 0));
  text.Put(files);
  text.Put("  ");
  text.Put(ByteCount(totals.bytes));
  text.Put('\n');
}

}  // namespace

const std::span<const ToolOption> kDisksOptions = kOptions;

int DisksCommand(const CommandLine& line, std::ostream& out, std::ostream& err) {
  const Arguments& files = line.Operands();
  if (files.empty()) throw UsageError("disks: give at least one FILE");
  if (line.Has("csv") && line.Has("json")) throw UsageError("disks: --csv or --json, not both");
  const bool lines = !line.Has("csv") && !line.Has("json");
  std::size_t file_width = 0;
  for (const std::string& file : files) file_width = std::max(file_width, Columns(Shown(file)));

  Progress progress(line, out, err);
  TextOut text(out);
  RowWriter rows(text, RowFormatOf(line), {"catalogue", "disk_name", "files", "bytes"});
  if (!lines) rows.Header();
  for (const std::string& file : files) {
    const bool swap = line.Has("swap") || LooksLikeSwapList(file);
    std::map<DiskName, Totals> disks;
    try {
      disks = DisksOf(file, swap, progress);
    } catch (const FileFailure& failure) {
      throw ToolError(failure.what());
    }
    const std::string shown = Shown(file);
    Totals all;
    for (const auto& [disk, totals] : disks) {
      all.files += totals.files;
      all.bytes += totals.bytes;
      const std::string_view stored(disk.data(), disk.size());
      if (!lines) {
        rows.Text(file).Stored(stored).Number(totals.files).Number(totals.bytes).End();
        continue;
      }
      Line(text, shown, file_width, stored, true, totals);
    }
    if (lines) {
      const std::string count = Counted(static_cast<std::int64_t>(disks.size()), "disk", "disks");
      Line(text, shown, file_width, count, false, all);
    }
    if (!out) break;
  }
  progress.End();
  return 0;
}

}  // namespace tp::catalogue_tool
