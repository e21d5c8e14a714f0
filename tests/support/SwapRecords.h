// Catalogue records and the swap records the comparison should make of them, built by hand
// from their fields, for the comparison and swap-list tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tp::test {

// One catalogue entry. desc_length < 0 means the length of desc.
struct CatalogueEntry {
  std::string name;  // padded with blanks to 12
  std::string disk = "DISK 1";
  std::uint32_t size = 1000;
  std::string desc = "a file";
  int desc_length = -1;
};

inline std::string Padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

inline std::string CatalogueBytes(const std::vector<CatalogueEntry>& entries) {
  std::string out;
  for (const CatalogueEntry& e : entries) {
    std::string r(88, '\0');
    r.replace(1, 12, Padded(e.name, 12));
    r.replace(28, 11, Padded(e.disk, 11));
    for (unsigned i = 0; i < 4; ++i) r[48 + i] = static_cast<char>((e.size >> (8 * i)) & 0xFF);
    r[57] = static_cast<char>(e.desc_length < 0 ? static_cast<int>(e.desc.size()) : e.desc_length);
    r.replace(58, 30, Padded(e.desc, 30));
    out += r;
  }
  return out;
}

// The 57-byte swap record of an entry whose description length is 0 to 30.
inline std::string SwapBytes(const CatalogueEntry& e) {
  const std::size_t length =
      e.desc_length < 0 ? e.desc.size() : static_cast<std::size_t>(e.desc_length);
  std::string out = Padded(e.name, 12) + Padded(e.disk, 11) + Padded(e.desc.substr(0, length), 30);
  for (unsigned i = 0; i < 4; ++i) out += static_cast<char>((e.size >> (8 * i)) & 0xFF);
  return out;
}

inline std::string SwapBytes(const std::vector<CatalogueEntry>& entries) {
  std::string out;
  for (const CatalogueEntry& e : entries) out += SwapBytes(e);
  return out;
}

}  // namespace tp::test
