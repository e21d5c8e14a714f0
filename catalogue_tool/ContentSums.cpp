// SPDX-License-Identifier: MIT
#include "catalogue_tool/ContentSums.h"

#include <array>
#include <ctime>

namespace tp::catalogue_tool {
namespace {

// Turns CRC-32 and SHA-1 sums into lower-case hex and back, and file times into fixed-width local
// dates whose shape it can also check. Both parsers look digits up in one table built at compile
// time, so either case of a letter gives the same sum. Malformed text yields no value, and a time
// that cannot be shown yields an empty string.
constexpr char kDigits[] = "0123456789abcdef";

// The value of each hex digit, either case; -1 for any other byte.
constexpr std::array<signed char, 256> kHexValues = [] {
  std::array<signed char, 256> values{};
  values.fill(-1);
  for (int i = 0; i < 10; ++i)
    values[static_cast<std::size_t>('0' + i)] = static_cast<signed char>(i);
  for (int i = 0; i < 6; ++i) {
    values[static_cast<std::size_t>('a' + i)] = static_cast<signed char>(10 + i);
    values[static_cast<std::size_t>('A' + i)] = static_cast<signed char>(10 + i);
  }
  return values;
}();

int HexValue(char c) {
  // Indexed through unsigned char, since a plain char may be negative from 0x80 on and would fall
  // outside the table.
  return kHexValues[static_cast<unsigned char>(c)];
}

}  // namespace

std::string Crc32Hex(std::uint32_t crc) {
  std::string text(8, '0');
  // Filled from the right, as the lowest four bits are the last digit: 0x1A gives 'a', then '1',
  // then six zeros.
  for (int i = 7; i >= 0; --i, crc >>= 4) text[static_cast<std::size_t>(i)] = kDigits[crc & 15];
  return text;
}

std::string Sha1Hex(const std::array<std::uint8_t, 20>& sha1) {
  std::string text;
  text.reserve(40);
  for (const std::uint8_t byte : sha1) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

std::optional<std::uint32_t> ParseCrc32(std::string_view text) {
  if (text.size() != 8) return std::nullopt;
  std::uint32_t crc = 0;
  for (const char c : text) {
    const int v = HexValue(c);
    if (v < 0) return std::nullopt;
    crc = (crc << 4) | static_cast<std::uint32_t>(v);
  }
  return crc;
}

std::optional<std::array<std::uint8_t, 20>> ParseSha1(std::string_view text) {
  if (text.size() != 40) return std::nullopt;
  std::array<std::uint8_t, 20> sha1{};
  for (std::size_t i = 0; i < 20; ++i) {
    const int high = HexValue(text[2 * i]), low = HexValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    sha1[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return sha1;
}

std::string DateOf(std::int64_t seconds) {
  const auto time = static_cast<std::time_t>(seconds);
  std::tm fields{};
  if (::localtime_r(&time, &fields) == nullptr) return "";
  if (fields.tm_year + 1900 < 0 || fields.tm_year + 1900 > 9999) return "";
  char text[32];
  // A C library may print the year 999 without padding, which gives 18 characters; such a text
  // would not pass IsDate.
  if (std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &fields) != 19) return "";
  return text;
}

bool IsDate(std::string_view text) {
  // Only the shape counts, not the calendar: "9999-99-99T99:99:99" passes.
  constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd";
  if (text.size() != kShape.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return false;
  }
  return true;
}

}  // namespace tp::catalogue_tool
