// SPDX-License-Identifier: MIT
// A catalogue being made with its sums beside it (Sidecar.h): each record's sums wait with it
// in a temporary file of their own, sorted as the records are (both sorts keep equal names
// in the order added, so the two orders are one), and the catalogue and FILE.sums are put in
// place together, as one set, or neither is.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>

#include "catalogue_tool/ContentSums.h"
#include "catalogue_tool/records/CatalogueWriter.h"
#include "catalogue_tool/records/Sidecar.h"

namespace tp::catalogue_tool {

class SummedRecords {
 public:
  // Without sums it is CatalogueRecords alone. temp_parent: where the sorts' runs go (empty:
  // $TMPDIR, else /tmp).
  explicit SummedRecords(bool with_sums, std::filesystem::path temp_parent = {});
  void Add(const CatalogueRecordBytes& record, const RecordSums& sums);
  std::int64_t Count() const { return records_.Count(); }
  void DropAfter(std::int64_t count);
  bool WithSums() const { return shadows_.has_value(); }

  // As CatalogueRecords::WriteTo, and with sums FILE.sums beside path, the two renamed into
  // place together (a symbolic link at path gives way to them, as every output's name is
  // replaced, never followed). Standard output, or a path that is no regular file, gets the
  // catalogue alone and a note on err that the sums were left out. Written without sums, a
  // FILE.sums left beside path by an earlier run goes, as it no longer belongs to it.
  // Returns whether the sums were written.
  bool WriteTo(const std::filesystem::path& path, bool sorted, bool replace, Progress* progress,
               std::ostream& err);

 private:
  CatalogueRecords records_;
  std::optional<CatalogueRecords> shadows_;  // a record each: the name, then the sums line
  std::filesystem::path temp_parent_;
};

// Removes the FILE.sums beside path, a regular file, once
// path was written without sums: it would not belong to it.
void RemoveStaleSidecar(const std::filesystem::path& path);

// Reads the records of the catalogue file path and its sidecar sums into records, checking
// once all are read that the sidecar belongs to the catalogue (ToolError otherwise, naming
// both). progress, when given, is told of each record.
void ReadSummedCatalogue(const std::string& path, SidecarReader& sums, SummedRecords& records,
                         Progress* progress);

}  // namespace tp::catalogue_tool
