// SPDX-License-Identifier: MIT
// html FILE... -o PAGE [--title TEXT]: catalogues and swap lists as one web page to post.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/CatalogueRecord.h"
#include "catalogue_tool/Figures.h"
#include "catalogue_tool/Messages.h"
#include "catalogue_tool/ToolError.h"
#include "catalogue_tool/commands/Commands.h"
#include "catalogue_tool/files/HostText.h"
#include "catalogue_tool/files/InputFile.h"
#include "catalogue_tool/files/OutputFile.h"
#include "catalogue_tool/records/ListPage.h"
#include "catalogue_tool/records/RecordCells.h"
#include "config/SettingsFile.h"
#include "platform/Failures.h"
#include "swap/SwapRecord.h"

namespace tp::catalogue_tool {

// Turns catalogues and swap lists into one HTML page by reading their records twice. The command
// first opens each FILE as an Input, keeping its shown name and, for a swap list of a known name,
// a heading line. The first pass adds up the number of records and their bytes, because the
// heading goes to the page writer ahead of the table; the second pass hands each record's cells to
// that writer. An Input is read through its current record, so ReadAt comes before whatever
// decodes that record.
const char* const kHtmlHelp =
    "Usage: tradepal-catalogue html [--swap] [--title TEXT] FILE... -o PAGE\n"
    "Writes one web page (HTML5) of catalogues (88-byte records) and swap lists\n"
    "(57-byte records) to post or send: a heading with the counts and the total\n"
    "size, a bar a disk for its files' bytes, how the sizes are spread, and the\n"
    "records in one table that a search box filters as you type and a click on a\n"
    "column's heading sorts (again: the other way), the catalogue of each record\n"
    "beside it when there are several. Code page 437 is shown as UTF-8, and every\n"
    "name and description as text, never markup. The page holds its style, script\n"
    "and records; it loads nothing from anywhere and works from a file offline.\n"
    "A FILE whose name ends in .SWP (any case) is read as a swap list; for HOME.SWP\n"
    "and VISITOR.SWP the page says who needs the files from whom, with the owner's\n"
    "name from the TRADEPAL.CFG beside the list. FILE - is standard input.\n"
    "  -o, --output PAGE  the page to write (- for standard output)\n"
    "  --title TEXT       the page's title (default: the files' names)\n"
    "  --swap             read every FILE as a swap list\n";

namespace {

constexpr ToolOption kOptions[] = {{"output", 'o', "PAGE"}, {"title", 0, "TEXT"}, {"swap"}};

// The most of the settings file that the program reads.
constexpr std::size_t kSettingsBytes = 4096;

// One opened FILE. is_swap tells which record type decodes the bytes, so it must agree with the
// record length that records was opened with.
struct Input {
  bool is_swap;
  catalogue::RecordFile records;
};

// The owner's name (the first line of the settings file beside the list, as the program wrote
// both), in UTF-8; none when there is no such regular file.
std::optional<std::string> OwnerNameBeside(const std::filesystem::path& list) {
  const std::filesystem::path settings = list.parent_path() / config::kSettingsFileName;
  // A FIFO of this name would hold up a plain open until someone writes to it; O_NONBLOCK makes
  // the open return. The check for a regular file is then made on the descriptor, so the file
  // checked is the file read.
  const int fd = ::open(settings.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::string bytes(kSettingsBytes, '\0');
  // Staying at -1 is how a failed fstat, or something other than a regular file, ends in nullopt
  // by the same test as a failed read, after the descriptor is closed.
  ssize_t got = -1;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
    got = ::read(fd, bytes.data(), bytes.size());
  ::close(fd);
  if (got < 0) return std::nullopt;
  bytes.resize(static_cast<std::size_t>(got));
  // Cuts at the first CR, LF or byte 1A: "ANN", CR, LF, "X" gives "ANN". With none of them found
  // the position is npos and substr takes what was read, at most 4096 bytes.
  return Shown(bytes.substr(0, bytes.find_first_of("\r\n\x1a")), /*cp437=*/true);
}

// "Files That Ann Needs To Get From Visitor": the heading the printed list would have. The
// visitor's name lives only as long as the program runs, so it is the program's default.
std::optional<std::string> SwapListHeading(const std::string& file) {
  const std::string name = AsciiUpper(std::filesystem::path(file).filename().string());
  // The comparison is in upper case, so home.swp counts too; other names do not tell who needs the
  // files and get no heading.
  if (name != "HOME.SWP" && name != "VISITOR.SWP") return std::nullopt;
  const auto owner = OwnerNameBeside(file);
  if (!owner) return std::nullopt;
  const std::string visitor = "Visitor";
  return name == "HOME.SWP" ? "Files That " + *owner + " Needs To Get From " + visitor
                            : "Files That " + visitor + " Needs To Get From " + *owner;
}

// Decodes the size in the record that the last ReadAt brought in, so a ReadAt must come first.
float SizeOf(const Input& input) {
  const auto record = input.records.Record();
  return catalogue::DecodeFileSize(input.is_swap ? swap::SwapRecord(record).FileSize()
                                                 : catalogue::CatalogueRecord(record).FileSize());
}

// "1,234 records from 2 catalogues and 1 swap list, 5,030,947 bytes (4.8 MB)"
std::string CountsLine(const std::vector<Input>& inputs, std::int64_t records,
                       std::uint64_t bytes) {
  std::string text = Counted(records, "record", "records");
  // A single input leaves the "from" part out. With three inputs of which one is a swap list,
  // catalogues is 3 - 1 = 2 and the text reads "from 2 catalogues and 1 swap list"; a kind with
  // none is not named.
  if (inputs.size() > 1) {
    std::int64_t swap_lists = 0;
    for (const Input& input : inputs) swap_lists += input.is_swap ? 1 : 0;
    const auto catalogues = static_cast<std::int64_t>(inputs.size()) - swap_lists;
    text += " from ";
    if (catalogues > 0) text += Counted(catalogues, "catalogue", "catalogues");
    if (catalogues > 0 && swap_lists > 0) text += " and ";
    if (swap_lists > 0) text += Counted(swap_lists, "swap list", "swap lists");
  }
  return text + ", " + ByteCount(bytes);
}

}  // namespace

const std::span<const ToolOption> kHtmlOptions = kOptions;

int HtmlCommand(const CommandLine& line, std::ostream& out, std::ostream& err) {
  if (line.Operands().empty()) throw UsageError("html: missing FILE");
  const auto output = line.Value("output");
  if (!output) throw UsageError("html: missing -o PAGE");

  std::vector<Input> inputs;
  PageHeading heading;
  std::vector<std::string> names;
  for (const std::string& file : line.Operands()) {
    const bool is_swap = line.Has("swap") || LooksLikeSwapList(file);
    const std::size_t length =
        is_swap ? swap::kSwapRecordLength : catalogue::kCatalogueRecordLength;
    auto records = OpenInputFile(file, length, is_swap ? "swap list" : "catalogue", is_swap);
    const std::uint64_t bytes = records.Length();
    // 200 bytes of catalogue are two records of 88 and 24 bytes over, which is refused; a length
    // of 0 leaves no remainder and passes.
    if (bytes % length != 0) {
      throw PartialRecordError(records.Path().string(), bytes % length, length);
    }
    // The page's two passes must read the same records.
    records.HoldLength(bytes, "the writing of the page");
    const std::string name = file == kStandardStream
                                 ? "standard input"
                                 : Shown(std::filesystem::path(file).filename().string());
    names.push_back(name);
    if (is_swap && file != kStandardStream) {
      if (auto text = SwapListHeading(file)) heading.lines.push_back(*text);
    }
    // names and inputs grow together, one entry each per FILE, so an index into one fits the
    // other; the second pass relies on this.
    inputs.push_back({is_swap, std::move(records)});
  }

  try {
    // The heading's figures first, from the sizes alone.
    std::int64_t count = 0;
    std::uint64_t bytes = 0;
    for (Input& input : inputs) {
      for (std::int64_t n = 1; n <= input.records.RowCount(); ++n, ++count) {
        input.records.ReadAt(n);
        // Each size becomes a whole number before it is added: a float total would lose single
        // bytes above 16,777,216.
        bytes += static_cast<std::uint64_t>(SizeOf(input));
      }
    }
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
    heading.title = line.Has("title") ? Shown(*line.Value("title")) : joined;
    heading.counts = CountsLine(inputs, count, bytes);

    // Opened after the first pass, so an input that cannot be read there stops the command before
    // the page is begun.
    OutputFile page(*output, out);
    ListPageWriter writer(page, heading, names);
    for (std::size_t source = 0; source < inputs.size(); ++source) {
      Input& input = inputs[source];
      for (std::int64_t n = 1; n <= input.records.RowCount(); ++n) {
        input.records.ReadAt(n);
        const std::string where = input.records.Path().string() + ": record " + std::to_string(n);
        const RecordRow row =
            input.is_swap
                ? SwapRow(swap::SwapRecord(input.records.Record()))
                : CatalogueRow(catalogue::CatalogueRecord(input.records.Record()), where, err);
        writer.Add(TextOf(row.file_name), TextOf(row.disk_name),
                   static_cast<std::uint64_t>(row.size), TextOf(row.description), source);
      }
    }
    writer.Finish();
    // Reached when nothing above has thrown; Finish comes first because the page must be whole
    // when it is committed.
    page.Commit();
  } catch (const FileFailure& failure) {
    throw ToolError(failure.what());
  }
  return 0;
}

}  // namespace tp::catalogue_tool
