// import LISTING -o FILE: a catalogue from a readable listing, one line per file.
#include <charconv>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "catalogue_tool/CatalogueWriter.h"
#include "catalogue_tool/Commands.h"
#include "catalogue_tool/HostText.h"
#include "catalogue_tool/ToolError.h"

namespace tp::catalogue_tool {

const char* const kImportHelp =
    "Usage: tradepal-catalogue import LISTING -o FILE [--keep-order] [--force]\n"
    "Writes the catalogue FILE from LISTING, a UTF-8 text file with one line per catalogued\n"
    "file:  NAME | DISK | SIZE | DESCRIPTION  (blanks around the fields are dropped; the\n"
    "description may be empty). Blank lines and lines starting with # are skipped. Names are\n"
    "cut to 12 characters, disks to 11, descriptions to 30, each cut noted on standard error.\n"
    "The records are sorted by file name unless --keep-order. An existing FILE is replaced\n"
    "only with --force.\n";

namespace {

constexpr OptionSpec kOptions[] = {{"output", 'o', "FILE"}, {"keep-order", 'k'}, {"force", 'f'}};

// The result is a view into text, so it lives only as long as the caller's string. Counting \r as
// a blank lets listings with CR LF line ends work. For "  AB \r" the first kept index is 2 and the
// last is 3, which gives length 2.
std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// One field as stored; a cut or a character without a glyph is noted.
std::string Field(std::string_view text, std::size_t width, const std::string& where,
                  const char* what, std::ostream& err) {
  // Trimming comes before the conversion, so blanks around a field neither use up its width nor
  // cause a note about a cut.
  const Cp437Text stored = Utf8ToCp437(Trim(text));
  if (!stored.all_mapped) {
    err << "tradepal-catalogue: " << where << ": " << what
        << " has characters code page 437 lacks, stored as ?\n";
  }
  // The width is compared after conversion, when each character is one byte: an accented letter of
  // two UTF-8 bytes counts once, and substr cannot split it.
  if (stored.bytes.size() > width) {
    err << "tradepal-catalogue: " << where << ": " << what << " cut to " << width
        << " characters\n";
  }
  return stored.bytes.substr(0, width);
}

// The line is split at its first three bars only: "A.TXT | D1 | 1200 | x | y" gives the
// description "x | y". The pieces are views into the caller's line, and Field makes the copies
// that the entry keeps.
CatalogueEntry ParseLine(std::string_view line, const std::string& where, std::ostream& err) {
  std::vector<std::string_view> fields;
  for (int i = 0; i < 3; ++i) {
    const auto bar = line.find('|');
    // All three bars are required even without a description: "A | D1 | 5 |" is accepted, "A | D1
    // | 5" is refused.
    if (bar == std::string_view::npos) {
      throw ToolError(where + ": expected NAME | DISK | SIZE | DESCRIPTION");
    }
    fields.push_back(line.substr(0, bar));
    line.remove_prefix(bar + 1);
  }
  fields.push_back(line);  // the description may hold "|" itself
  CatalogueEntry entry;
  entry.file_name = Field(fields[0], catalogue::kFileNameLength, where, "the name", err);
  // Only the name must have content; a blank disk or description is stored as empty text.
  if (entry.file_name.empty()) throw ToolError(where + ": the name is empty");
  entry.disk_name = Field(fields[1], catalogue::kDiskNameLength, where, "the disk", err);
  const std::string_view size = Trim(fields[2]);
  // from_chars skips no leading blanks, hence the Trim. It stops at the first character that is no
  // digit, so "12KB" parses as 12 with end at the K, and only the comparison of end with the
  // field's end refuses it. A number too large is reported through ec.
  const auto [end, ec] = std::from_chars(size.data(), size.data() + size.size(), entry.file_size);
  if (size.empty() || ec != std::errc{} || end != size.data() + size.size()) {
    throw ToolError(where + ": the size must be a whole number from 0 to 4294967295");
  }
  entry.description =
      Field(fields[3], catalogue::kDescriptionLength, where, "the description", err);
  return entry;
}

}  // namespace

const std::span<const OptionSpec> kImportOptions = kOptions;

int ImportCommand(const CommandLine& command_line, std::ostream& out, std::ostream& err) {
  if (command_line.Operands().empty()) throw UsageError("import: missing LISTING");
  if (command_line.Operands().size() > 1) throw UsageError("import: more than one LISTING");
  const std::string& listing = command_line.Operands()[0];
  // A missing -o and one with an empty value both become "", so a single test below covers them.
  const std::string output = command_line.Value("output").value_or("");
  const bool keep_order = command_line.Has("keep-order"), force = command_line.Has("force");
  if (output.empty()) throw UsageError("import: give the catalogue to write with -o FILE");

  std::ifstream in(listing, std::ios::binary);
  if (!in) throw ToolError(listing + ": cannot read the listing");
  std::vector<CatalogueRecordBytes> records;
  std::string line;
  // The number goes up for skipped lines too, so a message such as "list.txt:7" names the line as
  // a text editor counts it.
  for (int number = 1; std::getline(in, line); ++number) {
    // The trimmed copy only decides whether to skip, so an indented # also starts a comment.
    // ParseLine gets the raw line and trims each field itself.
    const std::string_view content = Trim(line);
    if (content.empty() || content.front() == '#') continue;
    // A bad line throws out of the loop before anything is written, so one error in the listing
    // leaves an existing catalogue untouched.
    records.push_back(EncodeRecord(ParseLine(line, listing + ":" + std::to_string(number), err)));
  }
  // getline ends the loop in the same way at the end of the file and on a read error. Without this
  // test, a listing read only in part would be written as a complete catalogue.
  if (in.bad()) throw ToolError(listing + ": cannot read the listing");
  if (!keep_order) SortByFileName(records);
  WriteCatalogue(output, records, force);
  out << output << ": " << records.size() << " files\n";
  return 0;
}

}  // namespace tp::catalogue_tool
