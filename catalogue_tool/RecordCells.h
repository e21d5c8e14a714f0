// The cells of a catalogue record in the tool's CSV: texts as stored, code page 437 as UTF-8,
// quoted where CSV needs it; sizes as exact whole numbers of bytes.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "catalogue/CatalogueRecord.h"

namespace tp::catalogue_tool {

// A stored text (code page 437) as a CSV field in UTF-8. For a spreadsheet, a field that
// begins with =, +, -, @, a tab or a CR gets a leading ', so that it is never run as a formula.
std::string TextCell(std::string_view cp437, bool spreadsheet = false);

// The four size bytes as the unsigned 32-bit number they hold, exactly.
std::uint32_t ExactFileSize(const catalogue::FileSizeBytes& bytes);

// The decoded description (code page 437); a DescLength above 30 gives the whole field
// instead, with a note naming where on err.
std::string DescriptionText(const catalogue::CatalogueRecord& record, std::string_view where,
                            std::ostream& err);

}  // namespace tp::catalogue_tool
