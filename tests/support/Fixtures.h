// SPDX-License-Identifier: MIT
// The files of tests/fixtures (screens, printouts): compared with what a test made, or written
// from it.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

namespace tp::test {

// How a test's output differs from a fixture's bytes (success when it does not).
using FixtureComparison = ::testing::AssertionResult (*)(std::string_view actual,
                                                         std::string_view expected);

// Compares actual with the file tests/fixtures/<file> by compare. With the environment
// variable TRADEPAL_UPDATE_FIXTURES=1 the file is written from actual instead (review the new
// file by eye before committing it).
::testing::AssertionResult MatchesFixture(std::string_view actual, std::string_view file,
                                          FixtureComparison compare);

}  // namespace tp::test
