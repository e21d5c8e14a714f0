// SPDX-License-Identifier: MIT
#include "support/Fixtures.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/TempDir.h"

namespace tp::test {

::testing::AssertionResult MatchesFixture(std::string_view actual, std::string_view file,
                                          FixtureComparison compare) {
  const std::filesystem::path path = std::filesystem::path(TRADEPAL_FIXTURES) / file;
  const char* update = std::getenv("TRADEPAL_UPDATE_FIXTURES");
  // Only the exact value 1 turns on writing. The test then passes without a comparison, whatever
  // the output was.
  if (update != nullptr && std::string_view(update) == "1") {
    WriteFile(path, actual);
    return ::testing::AssertionSuccess();
  }
  // Still a failure, but comparing with an empty text puts a description of the actual output into
  // the message.
  if (!std::filesystem::exists(path)) {
    return ::testing::AssertionFailure()
           << "no fixture " << path << " (TRADEPAL_UPDATE_FIXTURES=1 writes it); "
           << compare(actual, "").message();
  }
  return compare(actual, ReadFile(path));
}

}  // namespace tp::test
