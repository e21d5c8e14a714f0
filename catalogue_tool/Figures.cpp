// SPDX-License-Identifier: MIT
#include "catalogue_tool/Figures.h"

#include <array>
#include <charconv>

namespace tp::catalogue_tool {
namespace {

std::string GroupedDigits(std::uint64_t value, bool negative) {
  std::array<char, 24> digits{};
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  const auto count = static_cast<std::size_t>(end - digits.data());
  std::string text = negative ? "-" : "";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0 && (count - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

}  // namespace

std::string Grouped(std::int64_t value) {
  // The magnitude as unsigned, so that the most negative value has one too.
  const std::uint64_t magnitude =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  return GroupedDigits(magnitude, value < 0);
}

std::string Grouped(std::uint64_t value) {
  return GroupedDigits(value, false);
}

std::string ByteCount(std::uint64_t bytes) {
  std::string text = Grouped(bytes) + (bytes == 1 ? " byte" : " bytes");
  if (bytes < kBytesShownInUnits) return text;
  constexpr std::array<const char*, 4> kUnits = {"KB", "MB", "GB", "TB"};
  std::uint64_t unit = 1024;
  std::size_t which = 0;
  // Tenths of the unit, a half rounding up; in whole numbers, so no binary fraction counts.
  const auto tenths = [&] { return bytes / unit * 10 + (bytes % unit * 10 + unit / 2) / unit; };
  while (which + 1 < kUnits.size() && tenths() >= 10240) {
    unit *= 1024;
    ++which;
  }
  const std::uint64_t figure = tenths();
  return text + " (" + Grouped(figure / 10) + '.' + static_cast<char>('0' + figure % 10) + ' ' +
         kUnits[which] + ')';
}

}  // namespace tp::catalogue_tool
