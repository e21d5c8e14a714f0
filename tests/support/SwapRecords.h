// SPDX-License-Identifier: MIT
// The swap records the comparison should make of catalogue entries, built by hand from their
// fields, for the comparison and swap-list tests.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/CatalogueBuilder.h"

namespace tp::test {

// The text padded with blanks, or cut, to width.
inline std::string Padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// An entry with the fields given and plain values for the rest.
inline CatalogueEntry Entry(std::string name, std::string disk = "DISK 1",
                            std::uint32_t size = 1000, std::string description = "a file",
                            std::optional<std::uint8_t> desc_length = std::nullopt) {
  return {std::move(name), std::move(disk), size, std::move(description), desc_length};
}

inline std::string CatalogueBytes(const std::vector<CatalogueEntry>& entries) {
  CatalogueBuilder catalogue;
  for (const CatalogueEntry& e : entries) catalogue.Add(e);
  return catalogue.Bytes();
}

// The 57-byte swap record of an entry whose description length is 0 to 30: the names, the
// first DescLength bytes of the stored description and blanks, the size bytes.
inline std::string SwapBytes(const CatalogueEntry& e) {
  const std::size_t length = e.desc_length.value_or(
      static_cast<std::uint8_t>(std::min<std::size_t>(e.description.size(), 30)));
  const std::string stored = CatalogueRecordBytes(e).substr(58, length);
  std::string out = Padded(e.name, 12) + Padded(e.disk, 11) + Padded(stored, 30);
  for (unsigned i = 0; i < 4; ++i) out += static_cast<char>((e.size >> (8 * i)) & 0xFF);
  return out;
}

inline std::string SwapBytes(const std::vector<CatalogueEntry>& entries) {
  std::string out;
  for (const CatalogueEntry& e : entries) out += SwapBytes(e);
  return out;
}

}  // namespace tp::test
