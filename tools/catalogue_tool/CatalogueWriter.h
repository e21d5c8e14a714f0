// Writing catalogues in the 88-byte record format, for users without the cataloguing program.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "catalogue/CatalogueRecord.h"

namespace tp::catalogue_tool {

using CatalogueRecordBytes = std::array<std::uint8_t, catalogue::kCatalogueRecordLength>;

// One catalogued file, its texts already in code page 437.
struct CatalogueEntry {
  std::string file_name;  // cut to 12 and filled with blanks
  std::string disk_name;  // cut to 11 and filled with blanks
  std::uint32_t file_size = 0;
  std::string description;  // cut to 30; DescLength is its length
};

// The record of one entry; every byte the system never reads is zero.
CatalogueRecordBytes EncodeRecord(const CatalogueEntry& entry);

// Ascending by the stored file name, byte by byte from 0 to 255 (the order the comparison
// expects); equal names keep their order.
void SortByFileName(std::vector<CatalogueRecordBytes>& records);

// Writes the records to path through a temporary file beside it, renamed into place at the
// end, so a failure never leaves a partial catalogue. An existing file is replaced only when
// replace is true, and keeps its mode; a new one gets 0666 less the umask. Path "-" is
// standard output. No records is an error: an empty catalogue is no catalogue.
void WriteCatalogue(const std::filesystem::path& path,
                    const std::vector<CatalogueRecordBytes>& records, bool replace);

// The closing line "PATH: what" of a command that wrote a catalogue: on out, or as a note on
// err when the catalogue went to standard output.
void SayWritten(const std::filesystem::path& path, const std::string& what, std::ostream& out,
                std::ostream& err);

}  // namespace tp::catalogue_tool
