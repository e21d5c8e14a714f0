/*
 * Turns the stored bytes of a catalogue record into CSV cells. Texts go through the code page
 * conversion and then the quoting, and a description that cannot be decoded falls back to its raw
 * field.
 */
#include "catalogue_tool/RecordCells.h"
#include "catalogue_tool/Messages.h"

#include "catalogue_tool/Csv.h"
#include "platform/Failures.h"
#include "ui/Cp437.h"

namespace tp::catalogue_tool {

std::string TextCell(std::string_view cp437) {
  return CsvField(ui::Cp437ToUtf8(cp437));
}

// The lowest byte comes first: 0x10 0x27 0 0 gives 0x2710, which is 10000. Each byte is widened
// before its shift, so a top byte of 0x80 or more does not run into an int's sign bit.
std::uint32_t ExactFileSize(const catalogue::FileSizeBytes& bytes) {
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

std::string DescriptionCell(const catalogue::CatalogueRecord& record, std::string_view where,
                            std::ostream& err) {
  try {
    return TextCell(catalogue::DecodeDescription(record));
  } catch (const FileFailure&) {
    Note(err, std::string(where) + ": DescLength " + std::to_string(record.DescLength()) +
                  " is above 30; the whole description field is shown");
    return TextCell(record.Description());
  }
}

}  // namespace tp::catalogue_tool
