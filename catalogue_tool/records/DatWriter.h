// SPDX-License-Identifier: MIT
// A catalogue or a swap list as a Logiqx XML datafile, the form ROM managers and the
// preservation projects trade sets in: a game a disk (named, and described, after the disk),
// a rom a file with its name and size, and its crc, sha1 and date where the sums beside the
// file know them. Texts are code page 437 written as UTF-8, escaped for XML.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "catalogue_tool/files/OutputFile.h"
#include "catalogue_tool/records/RecordSort.h"
#include "catalogue_tool/records/Sidecar.h"

namespace tp::catalogue_tool {

// The datafile's header, in UTF-8.
struct DatHeader {
  std::string name, description, version, date, author;
};

struct DatCounts {
  std::int64_t games = 0, roms = 0;
  std::int64_t renamed = 0;  // roms named #N/NAME: a second file of one name on one disk
};

// Writes the records of file (kind) to out as a datafile, the games in disk-name order and
// each game's roms in file-name order, sorted in bounded memory. The second and later files
// of one name on one disk are named "#2/NAME", "#3/NAME"..., a path whose last part is the
// name. sums, where given, must belong to file (ToolError naming both otherwise, before out
// is committed); it is read where each record's line stands.
DatCounts WriteDat(const std::string& file, RecordKind kind, SidecarReader* sums,
                   const DatHeader& header, const SortOptions& options, OutputFile& out);

}  // namespace tp::catalogue_tool
