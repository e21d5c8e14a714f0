// SPDX-License-Identifier: MIT
// Writing catalogues in the 88-byte record format, for users without the cataloguing program.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "catalogue/CatalogueRecord.h"
#include "catalogue_tool/records/RecordSort.h"

namespace tp::catalogue_tool {

class Progress;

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

// The records of a catalogue being made, kept in a temporary file (already unlinked: it goes
// whatever happens) until they are written out, so that memory stays the same whatever their
// number. The file is in $TMPDIR, else /tmp.
class CatalogueRecords {
 public:
  CatalogueRecords();
  ~CatalogueRecords();
  CatalogueRecords(const CatalogueRecords&) = delete;
  CatalogueRecords& operator=(const CatalogueRecords&) = delete;

  void Add(const CatalogueRecordBytes& record);
  std::int64_t Count() const { return count_; }
  // Forgets the records added after the first count (a source that failed half way).
  void DropAfter(std::int64_t count);

  // Writes the records to path through a temporary file beside it, renamed into place at the
  // end, so a failure never leaves a partial catalogue: sorted ascending by the stored file
  // name, byte by byte from 0 to 255 (the order the comparison expects), equal names in the
  // order added; or, unless sorted, all in the order added. An existing file is replaced
  // only when replace is true, and keeps its mode; a new one gets 0666 less the umask. Path
  // "-" is standard output. No records is an error: an empty catalogue is no catalogue.
  // progress, when given, is told of the sort and of each record written.
  void WriteTo(const std::filesystem::path& path, bool sorted, bool replace,
               Progress* progress = nullptr);
  // The records added, for a writer of their own: in name order as WriteTo sorts them, or
  // read from the first in the order added.
  SortedRecords Sorted(const SortOptions& options);
  RecordReader InOrder();

 private:
  int fd_ = -1;
  std::unique_ptr<RecordWriter> writer_;
  std::int64_t count_ = 0;
};

// The closing line "PATH: what" of a command that wrote a catalogue: on out, or as a note on
// err when the catalogue went to standard output.
void SayWritten(const std::filesystem::path& path, const std::string& what, std::ostream& out,
                std::ostream& err);

}  // namespace tp::catalogue_tool
