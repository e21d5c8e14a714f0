// SPDX-License-Identifier: MIT
// All state of one run of the program. Restart resets it to this start condition (every
// number 0, every text empty), then sets ReentryCode; Reenter keeps it.
#pragma once

#include <cstdint>
#include <string>

#include "run/Failures.h"
#include "run/Settings.h"

namespace tp::run {

struct RunState {
  run::Settings settings;
  std::string VisitorName;
  std::string PadSpaces;
  int ReentryCode = 0;

  int JumpToSwapShop = 0;
  int AltSetupFromConfig = 0;
  int VisitorSetupFromConfig = 0;

  ErrorRoute error_route = ErrorRoute::kNone;

  // Working values of the operations. Counts and record numbers are exact whole numbers;
  // the total of file sizes is single precision, rounded at every addition.
  std::int64_t StatsFileCount = 0;
  float StatsTotalBytes = 0.0f;
  std::int64_t TopRecord = 0;
  std::int64_t PageCounter = 0;
};

}  // namespace tp::run
