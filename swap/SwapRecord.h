// The 57-byte swap record: what one side lacks, as the comparison found it.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "catalogue/CatalogueRecord.h"

namespace tp::swap {

inline constexpr std::size_t kSwapRecordLength = 57;
inline constexpr std::size_t kSwapFileNameOffset = 0;
inline constexpr std::size_t kSwapDiskNameOffset = 12;
inline constexpr std::size_t kSwapDescriptionOffset = 23;
inline constexpr std::size_t kSwapFileSizeOffset = 53;

using SwapRecordBytes = std::array<std::uint8_t, kSwapRecordLength>;

// A view of one swap record's bytes.
class SwapRecord {
 public:
  explicit SwapRecord(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::string_view FileName() const {
    return Text(kSwapFileNameOffset, catalogue::kFileNameLength);
  }
  std::string_view DiskName() const {
    return Text(kSwapDiskNameOffset, catalogue::kDiskNameLength);
  }
  std::string_view Description() const {
    return Text(kSwapDescriptionOffset, catalogue::kDescriptionLength);
  }
  catalogue::FileSizeBytes FileSize() const {
    return {bytes_[kSwapFileSizeOffset], bytes_[kSwapFileSizeOffset + 1],
            bytes_[kSwapFileSizeOffset + 2], bytes_[kSwapFileSizeOffset + 3]};
  }

 private:
  std::string_view Text(std::size_t offset, std::size_t length) const {
    return {reinterpret_cast<const char*>(bytes_.data() + offset), length};
  }
  std::span<const std::uint8_t> bytes_;
};

// The swap record of a catalogue record: its names, its decoded description, its four size
// bytes unchanged. A DescLength above 30 is a FileFailure (from the decoding).
inline void BuildSwapRecord(std::span<const std::uint8_t> catalogue_record, SwapRecordBytes& out) {
  using namespace catalogue;
  const std::size_t length = catalogue_record[kDescLengthOffset];
  // Above 30 the decoding fails, with its own words.
  if (length > kDescriptionLength) (void)DecodeDescriptionText(CatalogueRecord(catalogue_record));
  std::memcpy(out.data() + kSwapFileNameOffset, catalogue_record.data() + kFileNameOffset,
              kFileNameLength);
  std::memcpy(out.data() + kSwapDiskNameOffset, catalogue_record.data() + kDiskNameOffset,
              kDiskNameLength);
  // The first DescLength characters and blanks, eight at a time through a mask: no branch
  // on the length, which varies from record to record (the comparison builds a swap record
  // for every file one side lacks).
  std::array<std::uint8_t, 32> text{};
  std::memcpy(text.data(), catalogue_record.data() + kDescriptionOffset, kDescriptionLength);
  for (std::size_t at = 0; at < text.size(); at += 8) {
    const std::size_t keep = std::min<std::size_t>(length > at ? length - at : 0, 8);
    // The first `keep` bytes of the word, whichever end of it they are.
    std::uint64_t mask = keep == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * keep)) - 1;
    if constexpr (std::endian::native == std::endian::big) mask = __builtin_bswap64(mask);
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, 8);
    word = (word & mask) | (0x2020202020202020u & ~mask);
    std::memcpy(text.data() + at, &word, 8);
  }
  std::memcpy(out.data() + kSwapDescriptionOffset, text.data(), kDescriptionLength);
  std::memcpy(out.data() + kSwapFileSizeOffset, catalogue_record.data() + kFileSizeOffset,
              kFileSizeLength);
}

}  // namespace tp::swap
