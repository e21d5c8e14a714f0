// SPDX-License-Identifier: MIT
// The cells of a catalogue record in the tool's CSV: texts without the blanks that fill them
// to their width (or as stored, blanks and all), code page 437 as UTF-8, quoted where CSV
// needs it; sizes as exact whole numbers of bytes.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "catalogue/CatalogueRecord.h"
#include "catalogue_tool/CommandLine.h"
#include "swap/SwapRecord.h"

namespace tp::catalogue_tool {

// How the text cells are written.
struct CellStyle {
  // For a spreadsheet, a field that begins with =, +, -, @, a tab or a CR gets a leading ',
  // so that it is never run as a formula.
  bool spreadsheet = false;
  // The blanks that fill a name, disk or description to its width stay; otherwise the text
  // ends at its last character that is neither a blank nor a zero byte (which shows as one),
  // as cut, join and spreadsheets expect.
  bool padded = false;
};

// The style from the command line: --spreadsheet, --padded.
CellStyle CellStyleOf(const CommandLine& line);

// A stored text (code page 437) in UTF-8, without its filling blanks unless padded.
std::string TextOf(std::string_view cp437, bool padded = false);

// A stored text (code page 437) as a CSV field in UTF-8.
std::string TextCell(std::string_view cp437, const CellStyle& style = {});

// The four size bytes as the unsigned 32-bit number they hold, exactly.
std::uint32_t ExactFileSize(const catalogue::FileSizeBytes& bytes);

// The decoded description (code page 437); a DescLength above 30 gives the whole field
// instead, with a note naming where on err.
std::string DescriptionText(const catalogue::CatalogueRecord& record, std::string_view where,
                            std::ostream& err);

// A file whose name ends in .SWP (any case) is read as a swap list, any other as a catalogue.
bool LooksLikeSwapList(const std::string& name);

// The fields of a catalogue record or a swap record: the texts as stored (code page 437), the
// size decoded.
struct RecordRow {
  std::string file_name, disk_name, description;
  float size;
};
// where names the record for DescriptionText's note.
RecordRow CatalogueRow(const catalogue::CatalogueRecord& record, std::string_view where,
                       std::ostream& err);
RecordRow SwapRow(const swap::SwapRecord& record);

}  // namespace tp::catalogue_tool
