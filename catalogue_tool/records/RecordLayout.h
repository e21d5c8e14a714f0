// SPDX-License-Identifier: MIT
// Where the fields of a catalogue record (88 bytes) and of a swap record (57 bytes) stand, for
// the commands that read either kind straight from a run of records.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "catalogue/CatalogueRecord.h"
#include "catalogue/RecordFile.h"
#include "catalogue_tool/Progress.h"
#include "catalogue_tool/ToolError.h"
#include "swap/SwapRecord.h"

namespace tp::catalogue_tool {

struct RecordLayout {
  std::size_t length, name, disk, size, description;
  bool swap;  // a swap record's description is already cut and padded

  std::string_view Name(const std::uint8_t* record) const {
    return Text(record + name, catalogue::kFileNameLength);
  }
  std::string_view Disk(const std::uint8_t* record) const {
    return Text(record + disk, catalogue::kDiskNameLength);
  }
  std::string_view Description(const std::uint8_t* record) const {
    return Text(record + description, catalogue::kDescriptionLength);
  }
  // The characters of the description that count: DescLength, or the whole field where it
  // is above 30 (as dump shows it).
  std::size_t Meaningful(const std::uint8_t* record) const {
    if (swap) return catalogue::kDescriptionLength;
    const std::size_t stored = record[catalogue::kDescLengthOffset];
    return stored > catalogue::kDescriptionLength ? catalogue::kDescriptionLength : stored;
  }
  // The size bytes as the whole number they hold.
  std::uint32_t Size(const std::uint8_t* record) const {
    const std::uint8_t* b = record + size;
    return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 |
           std::uint32_t{b[3]} << 24;
  }

 private:
  static std::string_view Text(const std::uint8_t* at, std::size_t length) {
    return {reinterpret_cast<const char*>(at), length};
  }
};

inline constexpr RecordLayout kCatalogueLayout{
    catalogue::kCatalogueRecordLength, catalogue::kFileNameOffset,    catalogue::kDiskNameOffset,
    catalogue::kFileSizeOffset,        catalogue::kDescriptionOffset, false};
inline constexpr RecordLayout kSwapLayout{swap::kSwapRecordLength,      swap::kSwapFileNameOffset,
                                          swap::kSwapDiskNameOffset,    swap::kSwapFileSizeOffset,
                                          swap::kSwapDescriptionOffset, true};

// Calls visit(number, record) for records 1 to whole of file, each read once, a run of the
// read-ahead window's whole records at a time, counted on progress. A file held to its length
// (RecordFile::HoldLength) that comes up short fails there; one that does not is a ToolError.
template <typename Visit>
void ForEachRecord(catalogue::RecordFile& file, const RecordLayout& layout, std::int64_t whole,
                   Progress& progress, Visit visit) {
  for (std::int64_t n = 1; n <= whole;) {
    file.ReadAt(n);
    const auto run = file.RecordsFromCurrent();
    const auto count =
        std::min(static_cast<std::int64_t>(run.size() / layout.length), whole - n + 1);
    if (count <= 0) throw ToolError(file.Path().string() + ": changed while it was read");
    const std::uint8_t* record = run.data();
    for (std::int64_t i = 0; i < count; ++i, record += layout.length) visit(n + i, record);
    n += count;
    progress.Advance(count);
  }
}

}  // namespace tp::catalogue_tool
