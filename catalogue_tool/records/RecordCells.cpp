// SPDX-License-Identifier: MIT
#include "catalogue_tool/records/RecordCells.h"

#include "catalogue_tool/Messages.h"
#include "catalogue_tool/files/HostText.h"
#include "catalogue_tool/records/Csv.h"
#include "platform/Failures.h"
#include "ui/Cp437.h"

namespace tp::catalogue_tool {

// Turns stored record fields into the tool's output texts and numbers. TextCell builds on TextOf
// and takes its choices from the CellStyle read off the command line, while CatalogueRow and
// SwapRow gather a record's fields undecoded except for the size.
CellStyle CellStyleOf(const CommandLine& line) {
  return {line.Has("spreadsheet"), line.Has("padded")};
}

std::string TextOf(std::string_view cp437, bool padded) {
  // A record past the end of its file reads as zeros, which show as blanks too.
  constexpr std::string_view kFill(" \0", 2);
  // For a text that is all fill the search gives npos, and npos + 1 wraps to 0, which leaves an
  // empty text.
  if (!padded) cp437 = cp437.substr(0, cp437.find_last_not_of(kFill) + 1);
  return ui::Cp437ToUtf8(cp437);
}

std::string TextCell(std::string_view cp437, const CellStyle& style) {
  std::string text = TextOf(cp437, style.padded);
  if (style.spreadsheet && !text.empty() &&
      std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos) {
    // Put in before CsvField runs, so that any quotes go around the apostrophe as well.
    text.insert(0, 1, '\'');
  }
  return CsvField(text);
}

std::uint32_t ExactFileSize(const catalogue::FileSizeBytes& bytes) {
  // Lowest byte first: 10 27 00 00 in hex gives 0x2710, or 10000. Widening before the shift keeps
  // a top byte of 0x80 or more out of the sign bit of an int.
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

std::string DescriptionText(const catalogue::CatalogueRecord& record, std::string_view where,
                            std::ostream& err) {
  try {
    return catalogue::DecodeDescription(record);
  } catch (const FileFailure&) {
    Note(err, std::string(where) + ": its description length " +
                  std::to_string(record.DescLength()) +
                  " is above 30; the whole description field is shown");
    return std::string(record.Description());
  }
}

bool LooksLikeSwapList(const std::string& name) {
  // The length test comes first, as size() - 4 would wrap around for a shorter name.
  return name.size() >= 4 && AsciiUpper(name.substr(name.size() - 4)) == ".SWP";
}

RecordRow CatalogueRow(const catalogue::CatalogueRecord& record, std::string_view where,
                       std::ostream& err) {
  return {std::string(record.FileName()), std::string(record.DiskName()),
          DescriptionText(record, where, err), catalogue::DecodeFileSize(record.FileSize())};
}

RecordRow SwapRow(const swap::SwapRecord& record) {
  return {std::string(record.FileName()), std::string(record.DiskName()),
          std::string(record.Description()), catalogue::DecodeFileSize(record.FileSize())};
}

}  // namespace tp::catalogue_tool
