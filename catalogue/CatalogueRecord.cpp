#include "catalogue/CatalogueRecord.h"

#include <array>
#include <cstring>

#include "run/Failures.h"

namespace tp::catalogue {
namespace {

// Byte i of the 32 bytes from kKeep[32 - n] is FF for i < n and 00 from there on: the mask
// that keeps the first n characters of a field.
constexpr std::array<std::uint8_t, 64> kKeep = [] {
  std::array<std::uint8_t, 64> keep{};
  for (std::size_t i = 0; i < 32; ++i) keep[i] = 0xFF;
  return keep;
}();

}  // namespace

DescriptionText DecodeDescriptionText(const CatalogueRecord& record) {
  const int length = record.DescLength();
  if (length > static_cast<int>(kDescriptionLength)) {
    throw FileFailure("description length " + std::to_string(length) + " above 30");
  }
  // The whole field, then a mask puts blanks from DescLength on, eight bytes at a time: no
  // copy of a varying length, whose branches a loop over many records would mispredict.
  std::array<std::uint8_t, 32> bytes;
  std::memcpy(bytes.data(), record.Description().data(), kDescriptionLength);
  bytes[30] = bytes[31] = ' ';
  const std::uint8_t* const keep = kKeep.data() + (32 - length);
  constexpr std::uint64_t kBlanks = 0x2020202020202020u;
  for (std::size_t at = 0; at < bytes.size(); at += 8) {
    std::uint64_t word, mask;
    std::memcpy(&word, bytes.data() + at, 8);
    std::memcpy(&mask, keep + at, 8);
    word = (word & mask) | (kBlanks & ~mask);
    std::memcpy(bytes.data() + at, &word, 8);
  }
  DescriptionText text;
  std::memcpy(text.data(), bytes.data(), text.size());
  return text;
}

std::string DecodeDescription(const CatalogueRecord& record) {
  const DescriptionText text = DecodeDescriptionText(record);
  return {text.data(), text.size()};
}

}  // namespace tp::catalogue
