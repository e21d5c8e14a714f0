// SPDX-License-Identifier: MIT
// The 57-byte swap record: what one side lacks, as the comparison found it.
#pragma once

#include <array>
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

// Writes the 57 bytes of the swap record of a catalogue record (88 bytes) whose DescLength is
// at most 30 to out: its names, its decoded description, its four size bytes unchanged.
inline void PutSwapRecord(const std::uint8_t* catalogue_record, std::uint8_t* out) {
  using namespace catalogue;
  std::memcpy(out + kSwapFileNameOffset, catalogue_record + kFileNameOffset, kFileNameLength);
  std::memcpy(out + kSwapDiskNameOffset, catalogue_record + kDiskNameOffset, kDiskNameLength);
  PutDescription(catalogue_record + kDescriptionOffset, catalogue_record[kDescLengthOffset],
                 out + kSwapDescriptionOffset);
  std::memcpy(out + kSwapFileSizeOffset, catalogue_record + kFileSizeOffset, kFileSizeLength);
}

// The swap record of a catalogue record. A DescLength above 30 is a FileFailure (from the
// decoding).
inline void BuildSwapRecord(std::span<const std::uint8_t> catalogue_record, SwapRecordBytes& out) {
  using namespace catalogue;
  if (catalogue_record[kDescLengthOffset] > kDescriptionLength) {
    FailDescriptionLength(catalogue_record[kDescLengthOffset]);
  }
  PutSwapRecord(catalogue_record.data(), out.data());
}

}  // namespace tp::swap
