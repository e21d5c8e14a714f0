// SPDX-License-Identifier: MIT
// The figures the tool's summaries show: thousands grouped, large byte counts in units too;
// the decimal digits its lines are built of.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "catalogue_tool/Figures.h"
#include "catalogue_tool/records/TextOut.h"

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

// The digits written as a word and the counter stepped in one, against std::to_string: every
// length, and the steps where the carry runs through the nines, into a new digit and past the
// eight digits the word holds.
TEST(ToolFigures, DecimalDigitsOfNumbersAndOfACounter) {
  for (const std::uint64_t value :
       {std::uint64_t{0}, std::uint64_t{7}, std::uint64_t{10}, std::uint64_t{99},
        std::uint64_t{12345}, std::uint64_t{9999999}, std::uint64_t{10000000},
        std::uint64_t{99999999}, std::uint64_t{100000000}, std::uint64_t{4294967296},
        std::numeric_limits<std::uint64_t>::max()}) {
    char text[32];
    char* end = catalogue_tool::PutDecimal(text, value);
    EXPECT_EQ(std::string(text, end), std::to_string(value));
  }
  for (const std::uint64_t start :
       {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{9990}, std::uint64_t{9999990},
        std::uint64_t{99999990}, std::uint64_t{109999990}, std::uint64_t{999999999999999990}}) {
    catalogue_tool::DecimalCounter counter(start);
    for (std::uint64_t value = start; value < start + 25; ++value, counter.Next()) {
      char text[32];
      char* end = counter.Put(text);
      ASSERT_EQ(std::string(text, end), std::to_string(value));
      ASSERT_EQ(std::string(counter.Digits(), counter.Length()), std::to_string(value));
    }
  }
}

}  // namespace
}  // namespace tp
