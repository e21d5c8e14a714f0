// The 88-byte catalogue record and its decoding.
#pragma once

#include <array>
#include <cstdint>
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

using DescriptionText = std::array<char, kDescriptionLength>;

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
