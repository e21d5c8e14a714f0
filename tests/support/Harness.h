// SPDX-License-Identifier: MIT
// The whole program headless: scripted keys, a beep counter, a temporary folder as the
// current directory (with its drives/ folder) and a recording printer.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "run/Context.h"
#include "support/RecordingPrinter.h"
#include "support/TempDir.h"
#include "ui/ScriptedKeys.h"

namespace tp::test {

class Harness {
 public:
  Harness();
  // The same with another printer (a real destination) in place of the recording one.
  explicit Harness(std::unique_ptr<platform::Printer> other_printer);

  // Runs the program from its start until Exit (true) or until the script has no key left
  // for a wait (false).
  bool Run();

  // Writes the default settings file, so that a run starts at the title screen.
  void WriteDefaultSettings();
  // A file on drive letter (drives/<letter>/...), folders created.
  std::filesystem::path DriveFile(char letter, std::string_view relative) const;

  TempDir dir;
  ui::ScriptedKeys keys;
  ui::CountingSpeaker speaker;
  ui::Screen screen{keys, speaker};
  platform::Drives drives;
  RecordingPrinter printer;
  std::unique_ptr<platform::Printer> other_printer;  // when set, the program's printer
  run::Context ctx;
};

}  // namespace tp::test
