// import LISTING -o FILE: a catalogue from a readable listing, one line per file.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue_tool/CatalogueWriter.h"
#include "catalogue_tool/Commands.h"
#include "catalogue_tool/Figures.h"
#include "catalogue_tool/HostText.h"
#include "catalogue_tool/InputFile.h"
#include "catalogue_tool/Messages.h"
#include "catalogue_tool/Progress.h"
#include "catalogue_tool/ToolError.h"

namespace tp::catalogue_tool {

// Builds a catalogue from a text listing in one pass. ImportCommand checks the command line, opens
// the file or takes standard input, and has ReadLine fetch lines of bounded length, which
// ParseLine splits and checks and Field converts to code page 437. Each entry is encoded and added
// to the records, and the output is written once the last line has been read. A malformed line
// ends the run with an exception naming the listing and the line number, while cut or unmappable
// text is just noted and the import goes on.
const char* const kImportHelp =
    "Usage: tradepal-catalogue import [OPTIONS] LISTING -o FILE\n"
    "Writes the catalogue FILE from LISTING, a UTF-8 text file with one line per\n"
    "catalogued file:  NAME | DISK | SIZE | DESCRIPTION  (blanks around the fields\n"
    "are dropped; the description may be empty). Blank lines and lines starting\n"
    "with # are skipped. Names are cut to 12 characters, disks to 11, descriptions\n"
    "to 30, each cut noted on standard error. A line longer than 64 KiB is refused.\n"
    "LISTING - is standard input. On a terminal, a line on standard error tells how\n"
    "far it is while it runs.\n"
    "  -o, --output FILE  the catalogue to write; - is standard output\n"
    "  -k, --keep-order   keep the listing's order (otherwise sorted by file name)\n"
    "  -f, --force        replace an existing FILE (it keeps its mode)\n"
    "  --progress         tell how far it is on standard error even when that is no\n"
    "                     terminal (a line per update)\n"
    "  --no-progress      no progress line, not even on a terminal\n";

namespace {

// The longest line a listing may hold: far above any real line of four short fields, so that
// input without line ends (a device, a binary file) cannot fill the memory.
constexpr std::size_t kMaxLineBytes = 64 * 1024;

// Reads the next line into line, without its end; false at the end of the input (or when it
// cannot be read: in.bad()). A line longer than kMaxLineBytes is an error naming where.
bool ReadLine(std::istream& in, std::vector<char>& buffer, std::string& line,
              const std::string& where) {
  // One byte more than the limit, for the null that getline stores: a line of exactly 65,536 bytes
  // still fits.
  buffer.resize(kMaxLineBytes + 1);
  in.getline(buffer.data(), static_cast<std::streamsize>(buffer.size()));
  const auto got = static_cast<std::size_t>(in.gcount());
  // An empty line is not the end: its line end was taken, so got is 1. Zero bytes together with
  // eof means nothing was left.
  if (in.bad() || (got == 0 && in.eof())) return false;
  // With the end of the input ruled out above, a failure here means that the buffer filled before
  // a line end came.
  if (in.fail()) {
    throw ToolError(where + ": the line is longer than " + Grouped(std::uint64_t{kMaxLineBytes}) +
                    " bytes; not a listing");
  }
  // "abc" with its line end gives got 4 and keeps 3; as the last line without one, got is 3 and
  // all of it is kept.
  line.assign(buffer.data(), in.eof() ? got : got - 1);  // the line end was taken too
  return true;
}

constexpr ToolOption kOptions[] = {
    {"output", 'o', "FILE"}, {"keep-order", 'k'}, {"force", 'f'}, {"progress"}, {"no-progress"}};

// The listing's length in bytes, for the progress line: standard input's (fd) or the file's;
// unknown for a pipe.
std::int64_t ListingBytes(int fd, const std::string& path) {
  struct stat st {};
  const int got = fd >= 0 ? ::fstat(fd, &st) : ::stat(path.c_str(), &st);
  // For anything but a regular file st_size does not tell how much will be read, so the progress
  // line goes without a total.
  if (got != 0 || !S_ISREG(st.st_mode)) return Progress::kUnknown;
  return static_cast<std::int64_t>(st.st_size);
}

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  // Text of blanks alone must return here, since substr throws when it starts at npos.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// One field as stored; a cut or a character without a glyph is noted.
std::string Field(std::string_view text, std::size_t width, const std::string& where,
                  const char* what, std::ostream& err) {
  // Converted before it is measured, so the width counts stored code page 437 bytes and a cut
  // cannot split a UTF-8 sequence.
  const Cp437Text stored = Utf8ToCp437(Trim(text));
  if (!stored.all_mapped) {
    Note(err, where + ": " + what + " has characters code page 437 lacks, stored as ?");
  }
  if (stored.bytes.size() > width) {
    Note(err, where + ": " + what + " cut to " + std::to_string(width) + " characters");
  }
  return stored.bytes.substr(0, width);
}

CatalogueEntry ParseLine(std::string_view line, const std::string& where, std::ostream& err) {
  std::vector<std::string_view> fields;
  // Just the first three bars separate fields: "A.TXT | D1 | 120 | x | y" leaves " x | y" as the
  // description. A line with fewer bars is refused, even when the description is empty.
  for (int i = 0; i < 3; ++i) {
    const auto bar = line.find('|');
    if (bar == std::string_view::npos) {
      throw ToolError(where + ": expected NAME | DISK | SIZE | DESCRIPTION");
    }
    fields.push_back(line.substr(0, bar));
    line.remove_prefix(bar + 1);
  }
  fields.push_back(line);  // the description may hold "|" itself
  CatalogueEntry entry;
  entry.file_name = Field(fields[0], catalogue::kFileNameLength, where, "the name", err);
  if (entry.file_name.empty()) throw ToolError(where + ": the name is empty");
  entry.disk_name = Field(fields[1], catalogue::kDiskNameLength, where, "the disk", err);
  const std::string_view size = Trim(fields[2]);
  // from_chars stops at the first character that is no digit, so "12k" is caught by end falling
  // short of the text's end, and a number too large for file_size by ec.
  const auto [end, ec] = std::from_chars(size.data(), size.data() + size.size(), entry.file_size);
  if (size.empty() || ec != std::errc{} || end != size.data() + size.size()) {
    throw ToolError(where + ": the size must be a whole number from 0 to 4294967295");
  }
  entry.description =
      Field(fields[3], catalogue::kDescriptionLength, where, "the description", err);
  return entry;
}

}  // namespace

const std::span<const ToolOption> kImportOptions = kOptions;

int ImportCommand(const CommandLine& command_line, std::ostream& out, std::ostream& err) {
  if (command_line.Operands().empty()) throw UsageError("import: missing LISTING");
  if (command_line.Operands().size() > 1) throw UsageError("import: more than one LISTING");
  const std::string& listing = command_line.Operands()[0];
  const std::string output = command_line.Value("output").value_or("");
  const bool keep_order = command_line.Has("keep-order"), force = command_line.Has("force");
  if (output.empty()) throw UsageError("import: give the catalogue to write with -o FILE");

  const bool from_input = listing == kStandardStream;
  const std::string name = from_input ? "standard input" : listing;
  std::ifstream file;
  if (!from_input) {
    // Binary keeps the bytes as they are, so the progress count matches the file's size; the "\r"
    // of a CRLF line goes in Trim.
    file.open(listing, std::ios::binary);
    if (!file) throw ToolError(name + ": cannot read the listing: " + SystemReason());
  }
  std::istream& in = from_input ? std::cin : file;
  Progress progress(command_line, out, err);
  progress.Phase("reading the listing", ListingBytes(from_input ? STDIN_FILENO : -1, listing),
                 "bytes", 64 * 1024);
  CatalogueRecords records;
  std::vector<char> buffer;
  std::string line;
  // Cleared so that an error number left by earlier calls is not taken for the reason of a failed
  // read.
  errno = 0;
  // Skipped lines are numbered too, so the number in a message is the line's place in the listing.
  for (int number = 1; ReadLine(in, buffer, line, name + ":" + std::to_string(number)); ++number) {
    // The added one stands for the line end that ReadLine dropped.
    progress.Advance(static_cast<std::int64_t>(line.size()) + 1);
    const std::string_view content = Trim(line);
    if (content.empty() || content.front() == '#') continue;
    records.Add(EncodeRecord(ParseLine(line, name + ":" + std::to_string(number), err)));
  }
  // ReadLine returns false for a failed read as well as for the end; without this check a partly
  // read listing would be written as if complete.
  if (in.bad()) throw ToolError(name + ": cannot read the listing: " + SystemReason());
  records.WriteTo(output, /*sorted=*/!keep_order, force, &progress);
  // Ended before the summary, so that the progress line is erased and no update follows the
  // closing message.
  progress.End();
  SayWritten(output, Counted(records.Count(), "file", "files"), out, err);
  return 0;
}

}  // namespace tp::catalogue_tool
