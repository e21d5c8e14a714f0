// SPDX-License-Identifier: MIT
// A context for running one operation headless: scripted keys, a beep counter, the real
// Screen, drive H mounted on the benchmark's data folder, a work folder as the current
// directory, and the settings pointing at the catalogues to use.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/Drives.h"
#include "platform/Printer.h"
#include "run/Context.h"
#include "ui/Screen.h"
#include "ui/ScriptedKeys.h"

namespace tp::bench {

class HeadlessRig {
 public:
  // home and visitor are file names in data_dir (8.3 DOS names).
  HeadlessRig(const std::filesystem::path& work_dir, const std::filesystem::path& data_dir,
              const std::string& home, const std::string& visitor,
              std::unique_ptr<platform::Printer> printer);

  ui::ScriptedKeys keys;
  ui::CountingSpeaker speaker;
  ui::Screen screen{keys, speaker};
  platform::Drives drives;
  std::unique_ptr<platform::Printer> printer;
  run::Context ctx;
};

// The drive letter on which HeadlessRig and the terminal runs mount the data folder.
inline constexpr char kDataDrive = 'H';

}  // namespace tp::bench
