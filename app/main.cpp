// SPDX-License-Identifier: MIT
// The program on a terminal: the command line, the drives, the printer and the terminal
// backend, then the run. The terminal is given back on every way out.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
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
#include "platform/StandardStreams.h"
#include "platform/terminal/SignalWatch.h"
#include "platform/terminal/Terminal.h"
#include "run/Context.h"
#include "run/FailureLog.h"
#include "run/Failures.h"
#include "swap/SwapListFile.h"
#include "ui/Screen.h"

namespace {

using tp::platform::terminal::SignalEnding;
using tp::platform::terminal::SignalWatch;
using tp::platform::terminal::Terminal;

// Gives the terminal back, then writes the run's failures to standard error.
void Finish(Terminal* terminal, const tp::run::FailureLog& failures) {
  if (terminal != nullptr) terminal->Restore();
  failures.WriteAll(stderr);
}

int Fail(Terminal* terminal, tp::run::FailureLog& failures, const std::string& message) {
  failures.Ending(message);
  Finish(terminal, failures);
  std::fprintf(stderr, "tradepal: %s\n", tp::run::Shown(message).c_str());
  return 1;
}

// The --log file, opened for appending (created when missing), or nullptr and why not. The
// open does not wait: a FIFO that no process reads is refused at once, not waited on for ever.
// Its writes then wait as a file's do.
std::FILE* OpenLog(const std::string& path, std::string& why) {
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int error = errno;
    struct stat st {};
    why = error == ENXIO && ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)
              ? "a FIFO that nothing reads"
              : std::strerror(error);
    return nullptr;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  std::FILE* log =
      flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ? nullptr : ::fdopen(fd, "a");
  if (log == nullptr) {
    why = std::strerror(errno);
    ::close(fd);
  }
  return log;
}

int Run(const tp::platform::CommandLine& line, std::FILE* log) {
  const tp::platform::Drives drives(std::filesystem::current_path(), line.mounts);
  const std::unique_ptr<tp::platform::Printer> printer = tp::platform::MakePrinter(
      line.printer.value_or(tp::platform::kDefaultPrinter), line.printer_encoding);
  tp::run::FailureLog no_failures;
  std::unique_ptr<Terminal> terminal;
  try {
    terminal = std::make_unique<Terminal>(tp::platform::terminal::TerminalOptions{line.colours});
  } catch (const std::exception& e) {
    if (log != nullptr) no_failures.AppendTo(log);
    return Fail(nullptr, no_failures, e.what());
  }
  printer->WatchDuringWaits(terminal.get());  // Esc gives up a wait for the printer
  tp::ui::Screen screen(*terminal, *terminal);
  screen.SetPresenter(terminal.get());
  tp::run::Context ctx{tp::run::RunState{}, screen, drives, *printer,
                       tp::platform::SystemFileOps()};
  if (log != nullptr) ctx.failures.AppendTo(log);
  try {
    const int status = tp::app::RunProgram(ctx);
    Finish(terminal.get(), ctx.failures);
    return status;
  } catch (const SignalEnding& ending) {
    Finish(terminal.get(), ctx.failures);
    // As at Exit, no swap list outlives the program: one that the signal cut short in a
    // comparison would pass for whole in the next run.
    tp::swap::DeleteSwapLists(ctx);
    SignalWatch::EndWith(ending.signal);
  } catch (const tp::FatalFailure& e) {
    return Fail(terminal.get(), ctx.failures, e.what());
  } catch (const std::exception& e) {
    return Fail(terminal.get(), ctx.failures, std::string("internal error: ") + e.what());
  } catch (...) {
    return Fail(terminal.get(), ctx.failures, "internal error");
  }
}

}  // namespace

int main(int argc, char** argv) {
  tp::platform::OpenClosedStandardStreams();
  tp::platform::CommandLine line;
  try {
    line = tp::platform::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const tp::platform::UsageError& e) {
    std::fprintf(stderr, "tradepal: %s\n%s", tp::run::Shown(e.what()).c_str(),
                 tp::platform::kUsage);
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
  std::FILE* log = nullptr;
  if (line.log) {
    std::string why;
    log = OpenLog(*line.log, why);
    if (log == nullptr) {
      std::fprintf(stderr, "tradepal: cannot open the log %s: %s\n",
                   tp::run::Shown(*line.log).c_str(), tp::run::Shown(why).c_str());
      return 2;
    }
  }
  return Run(line, log);
}
