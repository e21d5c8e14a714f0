// The program on a terminal: the command line, the drives, the printer and the terminal
// backend, then the run. The terminal is given back on every way out.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/App.h"
#include "platform/CommandLine.h"
#include "platform/Drives.h"
#include "platform/FileOps.h"
#include "platform/PrinterDestinations.h"
#include "platform/terminal/SignalWatch.h"
#include "platform/terminal/Terminal.h"
#include "run/Context.h"
#include "run/Failures.h"
#include "ui/Screen.h"

namespace {

using tp::platform::terminal::SignalEnding;
using tp::platform::terminal::SignalWatch;
using tp::platform::terminal::Terminal;

int Fail(Terminal* terminal, const std::string& message) {
  if (terminal != nullptr) terminal->Restore();
  std::fprintf(stderr, "tradepal: %s\n", message.c_str());
  return 1;
}

int Run(const tp::platform::CommandLine& line) {
  const tp::platform::Drives drives(std::filesystem::current_path(), line.mounts);
  const std::unique_ptr<tp::platform::Printer> printer =
      tp::platform::MakePrinter(line.printer.value_or(tp::platform::kDefaultPrinter));
  std::unique_ptr<Terminal> terminal;
  try {
    terminal = std::make_unique<Terminal>(tp::platform::terminal::TerminalOptions{line.colours});
  } catch (const std::exception& e) {
    return Fail(nullptr, e.what());
  }
  tp::ui::Screen screen(*terminal, *terminal);
  screen.SetPresenter(terminal.get());
  tp::run::Context ctx{tp::run::RunState{}, screen, drives, *printer,
                       tp::platform::SystemFileOps()};
  try {
    const int status = tp::app::RunProgram(ctx);
    terminal->Restore();
    return status;
  } catch (const SignalEnding& ending) {
    terminal->Restore();
    SignalWatch::EndWith(ending.signal);
  } catch (const tp::FatalFailure& e) {
    return Fail(terminal.get(), e.what());
  } catch (const std::exception& e) {
    return Fail(terminal.get(), std::string("internal error: ") + e.what());
  } catch (...) {
    return Fail(terminal.get(), "internal error");
  }
}

}  // namespace

int main(int argc, char** argv) {
  tp::platform::CommandLine line;
  try {
    line = tp::platform::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const tp::platform::UsageError& e) {
    std::fprintf(stderr, "tradepal: %s\n%s", e.what(), tp::platform::kUsage);
    return 2;
  }
  if (line.help) {
    std::fputs(tp::platform::kHelpText, stdout);
    return 0;
  }
  if (line.version) {
    std::printf("tradepal %s\n", TRADEPAL_VERSION);
    return 0;
  }
  return Run(line);
}
