// The cells of a catalogue record in the tool's CSV: texts as stored, code page 437 as UTF-8,
// quoted where CSV needs it; sizes as exact whole numbers of bytes.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "catalogue/CatalogueRecord.h"

namespace tp::catalogue_tool {

std::string TextCell(std::string_view cp437);

// The four size bytes as the unsigned 32-bit number they hold, exactly.
std::uint32_t ExactFileSize(const catalogue::FileSizeBytes& bytes);

// The decoded description; a DescLength above 30 gives the whole field instead, with a note
// naming where on err.
std::string DescriptionCell(const catalogue::CatalogueRecord& record, std::string_view where,
                            std::ostream& err);

}  // namespace tp::catalogue_tool
