// SPDX-License-Identifier: MIT
// Writing ARKIVAR catalogues for tests: 88-byte records built field by field, with the
// unread byte ranges filled with '~' so that a field read at a wrong offset shows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tp::test {

// One catalogue record. name and disk are padded with blanks (or cut) to 12 and 11 bytes;
// description is stored from byte 58, its length in DescLength unless desc_length overrides it
// (a value above 30 makes a record whose decoding fails). Bytes of the description past its
// text are '~'.
struct CatalogueEntry {
  std::string name;
  std::string disk;
  std::uint32_t size = 0;
  std::string description;
  std::optional<std::uint8_t> desc_length;
};

// The 88 bytes of one record.
std::string CatalogueRecordBytes(const CatalogueEntry& entry);

class CatalogueBuilder {
 public:
  CatalogueBuilder& Add(const CatalogueEntry& entry);
  CatalogueBuilder& Add(std::string_view name, std::string_view disk, std::uint32_t size,
                        std::string_view description = {});
  // count records named FILE0001.DAT, FILE0002.DAT, ... on disk DISK0001 ... (number i has
  // size i and description "Description i").
  CatalogueBuilder& AddNumbered(int count);
  // Any bytes at the end (a partial record, a hand-made record).
  CatalogueBuilder& Raw(std::string_view bytes);

  const std::string& Bytes() const { return bytes_; }
  // Writes the file (folders created), replacing what was there.
  void WriteTo(const std::filesystem::path& path) const;

 private:
  std::string bytes_;
};

// The name, disk and description that AddNumbered gives record i (from 1).
std::string NumberedName(int i);
std::string NumberedDisk(int i);
std::string NumberedDescription(int i);

}  // namespace tp::test
