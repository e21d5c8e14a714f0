/*
 * Drives the whole program from the main menu to its exit with scripted keys.
 */
#include <gtest/gtest.h>

#include "support/Harness.h"
#include "ui/Key.h"

namespace tp {
namespace {

TEST(Smoke, MainMenuExits) {
  test::Harness h;
  h.WriteDefaultSettings();
  h.keys.Add({"5", "x"});
  EXPECT_TRUE(h.Run());
}

}  // namespace
}  // namespace tp
