// SPDX-License-Identifier: MIT
// Figures people read in the tool's summaries and counts: whole numbers with their thousands
// grouped ("1,382,155"), and a large byte count with its size in KB, MB, GB or TB beside it
// ("5,030,947,430,553 bytes (4.6 TB)"). The CSV keeps plain digits, as spreadsheets expect.
#pragma once

#include <cstdint>
#include <string>

namespace tp::catalogue_tool {

// The number with a comma before every group of three digits: "0", "999", "-1,000".
std::string Grouped(std::int64_t value);
std::string Grouped(std::uint64_t value);

// Bytes from which the size in units is shown beside the count.
inline constexpr std::uint64_t kBytesShownInUnits = 10'000;

// "1 byte", "9,999 bytes", "1,382,155 bytes (1.3 MB)": units of 1,024 (KB), 1,024 KB (MB) and
// so on up to TB, rounded to one decimal, the unit chosen so that the figure stays below 1,024.
std::string ByteCount(std::uint64_t bytes);

}  // namespace tp::catalogue_tool
