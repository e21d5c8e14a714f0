// SPDX-License-Identifier: MIT
// What every operation works with: the run state and the machine's services.
#pragma once

#include "platform/Drives.h"
#include "platform/FileOps.h"
#include "platform/Printer.h"
#include "run/FailureLog.h"
#include "run/RunState.h"
#include "ui/Screen.h"

namespace tp::run {

struct Context {
  RunState run;
  ui::Screen& screen;
  const platform::Drives& drives;
  platform::Printer& printer;
  platform::FileOps& file_ops;
  // The run's failures with their reasons; it outlives every Restart.
  FailureLog failures{};

  // Installs an operation's error route before its first file or printer step.
  void Install(ErrorRoute route) { run.error_route = route; }
};

}  // namespace tp::run
