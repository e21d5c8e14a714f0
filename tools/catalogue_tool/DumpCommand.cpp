// dump FILE [--swap]: a catalogue or a swap list as CSV.
#include <algorithm>
#include <cstdint>
#include <string>

#include "catalogue/CatalogueRecord.h"
#include "catalogue_tool/Commands.h"
#include "catalogue_tool/Csv.h"
#include "catalogue_tool/HostText.h"
#include "catalogue_tool/InputFile.h"
#include "catalogue_tool/ToolError.h"
#include "run/Failures.h"
#include "swap/SwapRecord.h"
#include "ui/Cp437.h"

namespace tp::catalogue_tool {

// The text is the whole help for the command; the limits it states (88 and 57 bytes, 12 and 11
// characters, 30 for a description) have to stay in step with the record layouts that the code
// below reads.
const char* const kDumpHelp =
    "Usage: tradepal-catalogue dump FILE [--swap]\n"
    "Prints a catalogue (88-byte records) or a swap list (57-byte records) as CSV:\n"
    "record,file_name,disk_name,size,description. Names are shown exactly as stored, all\n"
    "12 and 11 characters, code page 437 as UTF-8. A file whose name ends in .SWP (any case),\n"
    "or any file with --swap, is read as a swap list. A partial last record, and a description\n"
    "length above 30 (its whole description field is then shown), are noted on standard error.\n";

namespace {

constexpr OptionSpec kOptions[] = {{"swap"}};

struct Row {
  std::string file_name, disk_name, description;
  float size;
};

// The size test has to come first: for a name shorter than four characters, size() - 4 would wrap
// round to a huge offset and substr would throw. "LIST.swp" passes, since its last four characters
// are compared in upper case.
bool LooksLikeSwapList(const std::string& name) {
  return name.size() >= 4 && AsciiUpper(name.substr(name.size() - 4)) == ".SWP";
}

// Name, disk and size are set before the description is decoded, so a bad description length costs
// a note but not the record's line of CSV.
Row CatalogueRow(const catalogue::CatalogueRecord& record, const std::string& where,
                 std::ostream& err) {
  Row row{std::string(record.FileName()),
          std::string(record.DiskName()),
          {},
          catalogue::DecodeFileSize(record.FileSize())};
  try {
    row.description = catalogue::DecodeDescription(record);
  } catch (const FileFailure&) {
    err << "tradepal-catalogue: " << where << ": DescLength " << record.DescLength()
        << " is above 30; the whole description field is shown\n";
    row.description = std::string(record.Description());
  }
  return row;
}

Row SwapRow(const swap::SwapRecord& record) {
  return {std::string(record.FileName()), std::string(record.DiskName()),
          std::string(record.Description()), catalogue::DecodeFileSize(record.FileSize())};
}

}  // namespace

const std::span<const OptionSpec> kDumpOptions = kOptions;

int DumpCommand(const CommandLine& line, std::ostream& out, std::ostream& err) {
  if (line.Operands().empty()) throw UsageError("dump: missing FILE");
  if (line.Operands().size() > 1) throw UsageError("dump: more than one FILE");
  const std::string& file = line.Operands()[0];

  // Either sign is enough, so --swap can force the swap layout on a file of any name, while
  // nothing turns it off for a name ending in .SWP.
  const bool is_swap = line.Has("swap") || LooksLikeSwapList(file);
  const std::size_t length = is_swap ? swap::kSwapRecordLength : catalogue::kCatalogueRecordLength;
  // An empty swap list is a comparison's answer "nothing to swap"; an empty catalogue is none.
  auto records = OpenInputFile(file, length, is_swap ? "swap list" : "catalogue", is_swap);

  try {
    const std::uint64_t bytes = records.Length();
    const auto rows = records.RowCount();
    // The heading is written before the loop, so an empty swap list still gives valid CSV with no
    // rows.
    out << "record,file_name,disk_name,size,description\n";
    for (std::int64_t n = 1; n <= rows; ++n) {
      records.ReadAt(n);
      const std::string where = file + ": record " + std::to_string(n);
      if (records.AtEnd()) {
        // The n - 1 records before this one are whole. In a catalogue of 200 bytes, record 3
        // starts at 2 * 88 = 176, so 24 of its 88 bytes are there.
        const auto got = bytes - static_cast<std::uint64_t>(n - 1) * length;
        err << "tradepal-catalogue: " << where << " is partial (" << got << " of " << length
            << " bytes; the rest shown as zeros)\n";
      }
      const Row row = is_swap
                          ? SwapRow(swap::SwapRecord(records.Record()))
                          : CatalogueRow(catalogue::CatalogueRecord(records.Record()), where, err);
      // Texts are turned into UTF-8 before CsvField sees them, so the quoting is decided on the
      // characters that are really printed.
      out << n << ',' << CsvField(ui::Cp437ToUtf8(row.file_name)) << ','
          << CsvField(ui::Cp437ToUtf8(row.disk_name)) << ',' << static_cast<std::uint64_t>(row.size)
          << ',' << CsvField(ui::Cp437ToUtf8(row.description)) << '\n';
    }
  } catch (const FileFailure& failure) {
    // A read failure is passed on as the one-line error type that the commands promise. Rows
    // written before it stay in the output.
    throw ToolError(failure.what());
  }
  // The flush comes before the test because a full disk or closed pipe may show only when buffered
  // text is written out; testing first could return 0 for a cut-off listing.
  out.flush();
  if (!out) throw ToolError("cannot write the output");
  return 0;
}

}  // namespace tp::catalogue_tool
