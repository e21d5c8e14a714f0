// SPDX-License-Identifier: MIT
// What the 88-byte record has no room for, kept beside it: a file's content sums (CRC-32 and
// SHA-1, as DAT files give them) and its date and time as the disk keeps them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tp::catalogue_tool {

struct ContentSums {
  std::uint32_t crc32 = 0;
  std::array<std::uint8_t, 20> sha1{};
  bool operator==(const ContentSums&) const = default;
};

// What is known beside one record: its sums when its data was read, its date when the disk
// gave one ("1994-03-02T10:20:00", no zone: the time the disk shows, as DOS kept it).
struct RecordSums {
  std::optional<ContentSums> sums;
  std::string date;  // empty when unknown
  bool operator==(const RecordSums&) const = default;
};

// Lower-case hex, as DAT files write sums.
std::string Crc32Hex(std::uint32_t crc);
std::string Sha1Hex(const std::array<std::uint8_t, 20>& sha1);
// Parsed back; none unless exactly 8 or 40 hex digits (either case).
std::optional<std::uint32_t> ParseCrc32(std::string_view text);
std::optional<std::array<std::uint8_t, 20>> ParseSha1(std::string_view text);

// Seconds since 1970 as the C library gives them for a file, shown in local time without a
// zone ("YYYY-MM-DDTHH:MM:SS"); empty when the time cannot be shown.
std::string DateOf(std::int64_t seconds);
// Whether text is such a date (the digits and separators in their places).
bool IsDate(std::string_view text);

}  // namespace tp::catalogue_tool
