// SPDX-License-Identifier: MIT
#include "catalogue_tool/records/CatalogueOrder.h"

#include <array>
#include <cstring>

#include "catalogue/CatalogueRecord.h"
#include "catalogue_tool/ToolError.h"
#include "catalogue_tool/files/InputFile.h"
#include "platform/Failures.h"
#include "ui/Cp437.h"

namespace tp::catalogue_tool {

// Walks a catalogue once, holding only the previous name, and stops at the first record whose name
// is smaller; a second function words that place for a message. Comparing direct neighbours is
// enough to prove the whole order. No value means no such record was found, as with a catalogue of
// no records or one.
std::optional<OutOfOrder> FindFirstOutOfOrder(const std::string& path, bool whole_records,
                                              std::uint64_t max_input) {
  using namespace catalogue;
  auto file = OpenInputFile(path, kCatalogueRecordLength, "catalogue", false, max_input);
  try {
    // Checked before the first read, so a partial tail is refused even where an earlier record is
    // out of order: 180 bytes leave 180 % 88 = 4.
    if (const std::uint64_t partial = file.Length() % kCatalogueRecordLength;
        whole_records && partial != 0) {
      throw PartialRecordError(file.Path().string(), partial, kCatalogueRecordLength);
    }
    std::array<std::uint8_t, kFileNameLength> previous{};
    for (file.ReadNext(); !file.AtEnd(); file.ReadNext()) {
      const std::uint8_t* name = file.Record().data() + kFileNameOffset;
      // The first record has no predecessor; previous is still all zeros then.
      if (file.CurrentRecord() > 1 && CompareFileNames(name, previous.data()) < 0) {
        return OutOfOrder{file.CurrentRecord(),
                          std::string(reinterpret_cast<const char*>(name), kFileNameLength),
                          std::string(previous.begin(), previous.end())};
      }
      std::memcpy(previous.data(), name, kFileNameLength);
    }
  } catch (const FileFailure& failure) {
    throw ToolError(failure.what());
  }
  return std::nullopt;
}

std::string DescribeOutOfOrder(const OutOfOrder& place) {
  return "record " + std::to_string(place.record) + " (\"" + ui::Cp437ToUtf8(place.name) +
         "\") comes before record " + std::to_string(place.record - 1) + " (\"" +
         ui::Cp437ToUtf8(place.previous_name) + "\")";
}

}  // namespace tp::catalogue_tool
