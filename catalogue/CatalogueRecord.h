// SPDX-License-Identifier: MIT
// The 88-byte catalogue record and its decoding.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace tp::catalogue {

inline constexpr std::size_t kCatalogueRecordLength = 88;
inline constexpr std::size_t kFileNameOffset = 1, kFileNameLength = 12;
inline constexpr std::size_t kDiskNameOffset = 28, kDiskNameLength = 11;
inline constexpr std::size_t kFileSizeOffset = 48, kFileSizeLength = 4;
inline constexpr std::size_t kDescLengthOffset = 57;
inline constexpr std::size_t kDescriptionOffset = 58, kDescriptionLength = 30;

using FileSizeBytes = std::array<std::uint8_t, kFileSizeLength>;

// A view of one record's bytes (as read into a record buffer).
class CatalogueRecord {
 public:
  explicit CatalogueRecord(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::string_view FileName() const { return Text(kFileNameOffset, kFileNameLength); }
  std::string_view DiskName() const { return Text(kDiskNameOffset, kDiskNameLength); }
  FileSizeBytes FileSize() const {
    return {bytes_[kFileSizeOffset], bytes_[kFileSizeOffset + 1], bytes_[kFileSizeOffset + 2],
            bytes_[kFileSizeOffset + 3]};
  }
  int DescLength() const { return bytes_[kDescLengthOffset]; }
  std::string_view Description() const { return Text(kDescriptionOffset, kDescriptionLength); }

 private:
  std::string_view Text(std::size_t offset, std::size_t length) const {
    return {reinterpret_cast<const char*>(bytes_.data() + offset), length};
  }
  std::span<const std::uint8_t> bytes_;
};

// A 12-character FileName as two numbers that order as the characters do, first character
// first, by code from 0 to 255 (as memcmp orders them).
struct FileNameKey {
  std::uint64_t high;  // characters 1 to 8
  std::uint32_t low;   // characters 9 to 12
  auto operator<=>(const FileNameKey&) const = default;
};

inline FileNameKey FileNameKeyOf(const std::uint8_t* name) {
  static_assert(kFileNameLength == 12);
  FileNameKey key;
  std::memcpy(&key.high, name, 8);
  std::memcpy(&key.low, name + 8, 4);
  if constexpr (std::endian::native == std::endian::little) {
    key.high = __builtin_bswap64(key.high);
    key.low = __builtin_bswap32(key.low);
  }
  return key;
}

// The order of two stored FileNames (pointers to their 12 characters): negative, 0 or
// positive. The comparison walks by it and the tool sorts by it.
inline int CompareFileNames(const std::uint8_t* a, const std::uint8_t* b) {
  const auto order = FileNameKeyOf(a) <=> FileNameKeyOf(b);
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

using DescriptionText = std::array<char, kDescriptionLength>;

// Writes the first `length` (0 to 30) characters of a description field (its 30 bytes) and
// blanks to 30 characters to out, eight bytes at a time through a mask: no copy of a varying
// length, whose branches a loop over many records would mispredict.
inline void PutDescription(const std::uint8_t* field, std::size_t length, std::uint8_t* out) {
  // Byte i of the 32 bytes from kKeep[32 - n] is FF for i < n and 00 from there on: the mask
  // that keeps the first n characters of a field.
  alignas(8) static constexpr std::array<std::uint8_t, 64> kKeep = [] {
    std::array<std::uint8_t, 64> keep{};
    for (std::size_t i = 0; i < 32; ++i) keep[i] = 0xFF;
    return keep;
  }();
  static_assert(kDescriptionLength == 30);
  const std::uint8_t* const keep = kKeep.data() + (32 - length);
  constexpr std::uint64_t kBlanks = 0x2020202020202020u;
  // Four words over the 30 bytes, the last over the third's last two: those two come out the
  // same from either. Nothing is read or written outside the 30 bytes.
  for (const std::size_t at : {0u, 8u, 16u, 22u}) {
    std::uint64_t word, mask;
    std::memcpy(&word, field + at, 8);
    std::memcpy(&mask, keep + at, 8);
    word = (word & mask) | (kBlanks & ~mask);
    std::memcpy(out + at, &word, 8);
  }
}

// The failure of a record's decoding where its DescLength (above 30) is too long.
[[noreturn]] void FailDescriptionLength(int length);
// The first DescLength characters of the description followed by blanks to 30 characters.
// A DescLength above 30 is a FileFailure.
std::string DecodeDescription(const CatalogueRecord& record);
// The same without an allocation, for loops over every record.
DescriptionText DecodeDescriptionText(const CatalogueRecord& record);

// The four size bytes (unsigned 32-bit little-endian) as a single-precision real: exact up to
// 2^24, rounded to nearest above it (FF FF FF FF gives 2^32). Never fails.
inline float DecodeFileSize(const FileSizeBytes& b) {
  const std::uint32_t low = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1])
                                                                   << 8;
  const std::uint32_t high = static_cast<std::uint32_t>(b[2]) | static_cast<std::uint32_t>(b[3])
                                                                    << 8;
  const std::uint64_t size = static_cast<std::uint64_t>(high) * 65536u + low;
  return static_cast<float>(size);  // one rounding, to nearest
}

}  // namespace tp::catalogue
