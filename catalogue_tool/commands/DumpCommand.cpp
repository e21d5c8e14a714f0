// SPDX-License-Identifier: MIT
// dump FILE [--swap]: a catalogue or a swap list as CSV.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "catalogue/CatalogueRecord.h"
#include "catalogue_tool/Figures.h"
#include "catalogue_tool/Messages.h"
#include "catalogue_tool/Progress.h"
#include "catalogue_tool/ToolError.h"
#include "catalogue_tool/commands/Commands.h"
#include "catalogue_tool/files/HostText.h"
#include "catalogue_tool/files/InputFile.h"
#include "catalogue_tool/records/CsvWriter.h"
#include "catalogue_tool/records/RecordCells.h"
#include "catalogue_tool/records/RowWriter.h"
#include "catalogue_tool/records/Sidecar.h"
#include "catalogue_tool/records/TextOut.h"
#include "run/Failures.h"
#include "swap/SwapRecord.h"
#include "ui/Cp437.h"

namespace tp::catalogue_tool {

const char* const kDumpHelp =
    "Usage: tradepal-catalogue dump [--swap] [--force] [--spreadsheet] [--padded]\n"
    "                               [--hashes] [--dates] [--json]\n"
    "                               [--max-input BYTES] [--progress | --no-progress]\n"
    "                               FILE\n"
    "Prints a catalogue (88-byte records) or a swap list (57-byte records) as CSV:\n"
    "record,file_name,disk_name,size,description. Names, disks and descriptions\n"
    "are shown without the blanks that fill them to their widths (what cut, join\n"
    "and spreadsheets expect), code page 437 as UTF-8. FILE - is standard input. A\n"
    "FILE whose name ends in .SWP (any case) is read as a swap list. On a terminal,\n"
    "a line on standard error tells how far it is while it runs.\n"
    "  --swap         read FILE as a swap list\n"
    "  --hashes       add the columns crc32,sha1 from FILE.sums beside FILE (empty\n"
    "                 where unknown); a FILE.sums made for another FILE is refused\n"
    "  --dates        add the column date: the file's date and time as its disk\n"
    "                 keeps them (ISO 8601, no zone), from FILE.sums likewise\n"
    "  -f, --force    dump a file that is not a whole number of records; the partial\n"
    "                 last record is noted on standard error, its missing bytes zeros\n"
    "  --spreadsheet  put ' before a field that begins with =, +, -, @, tab or CR\n"
    "  --padded       keep those blanks: the fields exactly as stored, 12, 11 and\n"
    "                 30 characters\n"
    "  --json         JSON Lines instead: an object a record with those keys, record\n"
    "                 and size as numbers\n"
    "  --max-input BYTES\n"
    "                 the most taken of standard input (FILE -) when it is not a file\n"
    "                 but a pipe or a device (K, M or G after the number for KiB, MiB\n"
    "                 or GiB; default 16G); more is refused\n"
    "  --progress     tell how far it is on standard error even when that is no\n"
    "                 terminal (a line per update)\n"
    "  --no-progress  no progress line, not even on a terminal\n"
    "A description length above 30 is noted on standard error (the whole field is\n"
    "shown).\n"
    "Caution: a spreadsheet that opens the CSV runs a field that begins with =, +, -\n"
    "or @ as a formula, and a name or description in someone else's catalogue can\n"
    "hold one. Give --spreadsheet when the CSV is for a spreadsheet.\n";

namespace {

constexpr ToolOption kOptions[] = {
    {"swap"},     {"force", 'f'},  {"spreadsheet"}, {"padded"}, {"max-input", 0, "BYTES"},
    {"progress"}, {"no-progress"}, {"hashes"},      {"dates"},  {"json"}};

// One record's cells: its number, names, size as the program decodes it, description; to a
// CsvLine or a RowWriter, whose row the caller ends.
template <typename Cells>
void PutCells(Cells& rows, const DecimalCounter& n, std::span<const std::uint8_t> bytes,
              bool is_swap, const std::string& name, std::ostream& err) {
  using namespace catalogue;
  if (is_swap) {
    const swap::SwapRecord record(bytes);
    rows.Number(n)
        .InRecord(record.FileName())
        .InRecord(record.DiskName())
        .Number(static_cast<std::uint64_t>(DecodeFileSize(record.FileSize())))
        .InRecord(record.Description());
    return;
  }
  const CatalogueRecord record(bytes);
  // A length above 30 shows the whole field, with a note.
  std::size_t meaningful = static_cast<std::size_t>(record.DescLength());
  if (meaningful > kDescriptionLength) {
    DescriptionText(record, name + ": record " + std::string(n.Digits(), n.Length()), err);
    meaningful = kDescriptionLength;
  }
  rows.Number(n)
      .InRecord(record.FileName())
      .InRecord(record.DiskName())
      .Number(static_cast<std::uint64_t>(DecodeFileSize(record.FileSize())))
      .InRecord(record.Description(), meaningful);
}

// A file whose length is not a whole number of records is refused unless forced.
void CheckWholeRecords(std::uint64_t bytes, bool is_swap, const std::string& name) {
  const std::size_t length = is_swap ? swap::kSwapRecordLength : catalogue::kCatalogueRecordLength;
  if (bytes % length == 0) return;
  std::string message = name + ": " + Grouped(bytes) + " bytes are not a whole number of " +
                        std::to_string(length) + "-byte " + (is_swap ? "swap-list" : "catalogue") +
                        " records; not dumped (--force dumps it anyway";
  const std::size_t other = is_swap ? catalogue::kCatalogueRecordLength : swap::kSwapRecordLength;
  if (bytes % other == 0) {
    message += is_swap ? "; it may be a catalogue" : "; it may be a swap list: --swap";
  }
  throw ToolError(message + ")");
}

}  // namespace

const std::span<const ToolOption> kDumpOptions = kOptions;

int DumpCommand(const CommandLine& line, std::ostream& out, std::ostream& err) {
  if (line.Operands().empty()) throw UsageError("dump: missing FILE");
  if (line.Operands().size() > 1) throw UsageError("dump: more than one FILE");
  const std::string& file = line.Operands()[0];
  const CellStyle style = CellStyleOf(line);

  const bool is_swap = line.Has("swap") || LooksLikeSwapList(file);
  const std::size_t length = is_swap ? swap::kSwapRecordLength : catalogue::kCatalogueRecordLength;
  // An empty swap list is a comparison's answer "nothing to swap"; an empty catalogue is none.
  auto records = OpenInputFile(file, length, is_swap ? "swap list" : "catalogue", is_swap,
                               MaxInputOf(line, "dump"));
  const std::string name = records.Path().string();
  const bool hashes = line.Has("hashes"), dates = line.Has("dates");
  // The sums are checked against the whole of FILE before a row is written.
  std::unique_ptr<SidecarReader> sums;
  if (hashes || dates) {
    sums = SidecarReader::Open(file, is_swap ? RecordKind::kSwapList : RecordKind::kCatalogue);
    if (sums) sums->CheckAgainstFile();
  }

  try {
    const std::uint64_t bytes = records.Length();
    if (!line.Has("force")) CheckWholeRecords(bytes, is_swap, name);
    const auto rows = records.RowCount();
    Progress progress(line, out, err);
    progress.Phase("dumping", rows);
    TextOut text(out);
    std::vector<std::string> keys{"record", "file_name", "disk_name", "size", "description"};
    if (hashes) keys.insert(keys.end(), {"crc32", "sha1"});
    if (dates) keys.emplace_back("date");
    RowWriter table(text, RowFormatOf(line), std::move(keys), style);
    table.Header();
    const bool json = table.Format() == RowFormat::kJson;
    DecimalCounter number(1);  // the record's number
    // The plain CSV of a catalogue record whose texts need no care in one go.
    const bool plain =
        !json && !is_swap && !style.padded && !style.spreadsheet && !hashes && !dates;
    // Where plain and the record's texts need no care, its line in one go; false otherwise.
    // Called in the loop over a run alone, so that it is built into it (a call a record, with the
    // frame the other ways need, cost about 3 ns of its 30).
    const auto PlainRow = [&](std::span<const std::uint8_t> record) {
      using namespace catalogue;
      return plain && record[kDescLengthOffset] <= kDescriptionLength &&
             PutPlainRecordLine(
                 text, number, record.data() + kFileNameOffset, record.data() + kDiskNameOffset,
                 // Through a signed integer: the real is at most 2^32, and its conversion to an
                 // unsigned one would test it against 2^63 first.
                 static_cast<std::uint64_t>(
                     static_cast<std::int64_t>(DecodeFileSize(CatalogueRecord(record).FileSize()))),
                 record.data() + kDescriptionOffset, record[kDescLengthOffset]);
    };
    // Any record's line the other ways (the same bytes as PlainRow's where it has one).
    const auto DumpRow = [&](std::span<const std::uint8_t> record) {
      if (json || hashes || dates) {
        PutCells(table, number, record, is_swap, name, err);
        const RecordSums known = sums ? sums->Next() : RecordSums{};
        if (hashes && known.sums) {
          table.Text(Crc32Hex(known.sums->crc32)).Text(Sha1Hex(known.sums->sha1));
        } else if (hashes) {
          table.Missing().Missing();
        }
        if (dates && !known.date.empty()) {
          table.Text(known.date);
        } else if (dates) {
          table.Missing();
        }
        table.End();
      } else {
        CsvLine cells(text, style);
        PutCells(cells, number, record, is_swap, name, err);
        cells.End();
      }
    };
    // A run of the whole records the read-ahead window holds at a time; a partial last
    // record on its own.
    for (std::int64_t n = 1; n <= rows && out;) {
      records.ReadAt(n);
      const auto run = records.RecordsFromCurrent();
      const auto count = static_cast<std::int64_t>(run.size() / length);
      if (count == 0) {
        const auto got = bytes - static_cast<std::uint64_t>(n - 1) * length;
        Note(err, name + ": record " + std::to_string(n) + " is partial (" + std::to_string(got) +
                      " of " + std::to_string(length) + " bytes; the rest shown as zeros)");
        DumpRow(records.Record());
        number.Next();
        ++n;
        progress.Advance();
        continue;
      }
      for (std::int64_t i = 0; i < count; ++i) {
        const auto record = run.subspan(static_cast<std::size_t>(i) * length, length);
        if (!PlainRow(record)) DumpRow(record);
        number.Next();
      }
      n += count;
      progress.Advance(count);
    }
  } catch (const FileFailure& failure) {
    throw ToolError(failure.what());
  }
  if (!out) throw ToolError("cannot write the output: " + SystemReason());
  return 0;
}

}  // namespace tp::catalogue_tool
