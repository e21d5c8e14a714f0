// SPDX-License-Identifier: MIT
#include "support/Harness.h"

#include "app/App.h"

namespace tp::test {

Harness::Harness() : Harness(nullptr) {}

// Members are set up in the order the class declares them: dir before drives, and other_printer
// before ctx, which picks the printer from it. The parameter has been moved from by then, so the
// member is tested instead.
Harness::Harness(std::unique_ptr<platform::Printer> other)
    : drives(dir.path()),
      other_printer(std::move(other)),
      ctx{run::RunState{}, screen, drives, other_printer ? *other_printer : printer,
          platform::SystemFileOps()} {
  std::filesystem::create_directories(dir / "drives");
}

bool Harness::Run() {
  try {
    // Only the end of the script is caught; another exception reaches the test and fails it.
    app::RunProgram(ctx);
    return true;
  } catch (const ui::ScriptEnded&) {
    return false;
  }
}

void Harness::WriteDefaultSettings() {
  WriteFile(dir / "TRADEPAL.CFG",
            "Your Name\r\nC\r\n\\ARKIVAR\\ARKIVAR.DTA\r\nA\r\n\\ARKIVAR.DTA\r\n?\r\n"
            "\\????????\\????????.???\r\n");
}

std::filesystem::path Harness::DriveFile(char letter, std::string_view relative) const {
  return dir / "drives" / std::string(1, letter) / relative;
}

}  // namespace tp::test
