// SPDX-License-Identifier: MIT
// The figures the tool's summaries show: thousands grouped, large byte counts in units too.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "catalogue_tool/Figures.h"

namespace tp {
namespace {

using catalogue_tool::ByteCount;
using catalogue_tool::Grouped;

TEST(ToolFigures, ThousandsAreGrouped) {
  EXPECT_EQ(Grouped(std::int64_t{0}), "0");
  EXPECT_EQ(Grouped(std::int64_t{999}), "999");
  EXPECT_EQ(Grouped(std::int64_t{1000}), "1,000");
  EXPECT_EQ(Grouped(std::int64_t{1382155}), "1,382,155");
  EXPECT_EQ(Grouped(std::int64_t{-1000}), "-1,000");
  EXPECT_EQ(Grouped(std::numeric_limits<std::int64_t>::min()), "-9,223,372,036,854,775,808");
  EXPECT_EQ(Grouped(std::numeric_limits<std::uint64_t>::max()), "18,446,744,073,709,551,615");
}

TEST(ToolFigures, LargeByteCountsShowTheirSizeInUnits) {
  const struct {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0 bytes"},
      {1, "1 byte"},
      {9999, "9,999 bytes"},
      {10000, "10,000 bytes (9.8 KB)"},
      {1382155, "1,382,155 bytes (1.3 MB)"},
      // Just below a unit's 1,024 the next unit is taken, never "1024.0 KB".
      {1048575, "1,048,575 bytes (1.0 MB)"},
      {1048524, "1,048,524 bytes (1,023.9 KB)"},
      {4294967295u, "4,294,967,295 bytes (4.0 GB)"},
      {5030947430553u, "5,030,947,430,553 bytes (4.6 TB)"},
      // TB is the largest unit.
      {std::numeric_limits<std::uint64_t>::max(),
       "18,446,744,073,709,551,615 bytes (16,777,216.0 TB)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ByteCount(c.bytes), c.text) << c.bytes;
  }
}

}  // namespace
}  // namespace tp
