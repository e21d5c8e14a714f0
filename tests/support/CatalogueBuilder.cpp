// SPDX-License-Identifier: MIT
#include "support/CatalogueBuilder.h"

#include <string>

#include "support/TempDir.h"

namespace tp::test {
namespace {

constexpr char kFiller = '~';

// Writes exactly width bytes, so the record keeps its length: longer text is cut, shorter text is
// filled up with pad.
void Put(std::string& record, std::size_t offset, std::size_t width, std::string_view text,
         char pad) {
  for (std::size_t i = 0; i < width; ++i) record[offset + i] = i < text.size() ? text[i] : pad;
}

// i as four digits with leading zeros.
std::string FourDigits(int i) {
  std::string digits = std::to_string(i);
  return std::string(digits.size() < 4 ? 4 - digits.size() : 0, '0') + digits;
}

}  // namespace

// Offsets count from 0: name 1 to 12, disk 28 to 38, size 48 to 51, description length 57,
// description 58 to 87. The bytes between them keep the filler.
std::string CatalogueRecordBytes(const CatalogueEntry& entry) {
  std::string record(88, kFiller);
  Put(record, 1, 12, entry.name, ' ');
  Put(record, 28, 11, entry.disk, ' ');
  for (int i = 0; i < 4; ++i) {
    // Lowest byte first: 50,000 is C350 in hex and is stored as 50 C3 00 00.
    record[48 + static_cast<std::size_t>(i)] = static_cast<char>((entry.size >> (8 * i)) & 0xFF);
  }
  const std::size_t text_length = entry.description.size() < 30 ? entry.description.size() : 30;
  // The override changes only the length byte. With 31 the record is still 88 bytes long, but its
  // length goes past the 30 that follow.
  record[57] =
      static_cast<char>(entry.desc_length.value_or(static_cast<std::uint8_t>(text_length)));
  Put(record, 58, 30, entry.description, kFiller);
  return record;
}

CatalogueBuilder& CatalogueBuilder::Add(const CatalogueEntry& entry) {
  bytes_ += CatalogueRecordBytes(entry);
  return *this;
}

CatalogueBuilder& CatalogueBuilder::Add(std::string_view name, std::string_view disk,
                                        std::uint32_t size, std::string_view description) {
  return Add(CatalogueEntry{std::string(name), std::string(disk), size, std::string(description),
                            std::nullopt});
}

CatalogueBuilder& CatalogueBuilder::AddNumbered(int count) {
  // Starts at 1 so that a record's number equals the count of records read up to it.
  for (int i = 1; i <= count; ++i) {
    Add(NumberedName(i), NumberedDisk(i), static_cast<std::uint32_t>(i), NumberedDescription(i));
  }
  return *this;
}

CatalogueBuilder& CatalogueBuilder::Raw(std::string_view bytes) {
  bytes_ += bytes;
  return *this;
}

void CatalogueBuilder::WriteTo(const std::filesystem::path& path) const {
  WriteFile(path, bytes_);
}

// Up to 9999 the name fills its 12 bytes exactly; a larger number makes it longer, and the record
// cuts it.
std::string NumberedName(int i) {
  return "FILE" + FourDigits(i) + ".DAT";
}
std::string NumberedDisk(int i) {
  return "DISK" + FourDigits(i);
}
std::string NumberedDescription(int i) {
  return "Description " + std::to_string(i);
}

}  // namespace tp::test
