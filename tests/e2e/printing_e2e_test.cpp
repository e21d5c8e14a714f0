// SPDX-License-Identifier: MIT
// The built program as a user runs it: its command lines, the reasons of its failures on
// standard error and in its log, printer commands and their process groups, and printouts
// through the real CUPS text filter and a CUPS scheduler of the test's own.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/PtySession.h"
#include "platform/PrinterDestinations.h"
#include "support/CatalogueBuilder.h"
#include "support/Harness.h"
#include "support/Processes.h"
#include "support/Spooled.h"
#include "support/TempDir.h"

extern char** environ;

namespace tp::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kFileError = "TRADEPAL Has Encountered A File Opening Error";
constexpr const char* kPrinterError = "TRADEPAL Has Encountered A Printer Error";
constexpr const char* kMainMenu = "M A I N   M E N U";
constexpr const char* kStatsMenu = "S T A T S   M E N U";
constexpr const char* kConfigMenu = "C O N F I G   M E N U";
constexpr const char* kSwapShopMenu = "S W A P - S H O P  M E N U";
constexpr const char* kPrintViewMenu = "P R I N T - V I E W  M E N U";

struct Finished {
  int status = -1;  // the wait status
  std::string out;
  std::string err;
};

// Runs a command to its end in `dir`, standard input from /dev/null, its output kept.
Finished RunCommand(const std::vector<std::string>& argv, const fs::path& dir) {
  const fs::path out = dir / ".stdout", err = dir / ".stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  Finished done;
  if (::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
    ::waitpid(pid, &done.status, 0);
  }
  posix_spawn_file_actions_destroy(&actions);
  done.out = ReadFile(out);
  done.err = ReadFile(err);
  fs::remove(out);
  fs::remove(err);
  return done;
}

int ExitCode(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// "2026-12-20T07:30:01+0000 ": a local time as the log writes it, and a blank.
bool IsLocalTime(const std::string& text) {
  const std::string shape = "dddd-dd-ddTdd:dd:dd+dddd ";
  if (text.size() != shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const char c = text[i];
    const bool ok = shape[i] == 'd'   ? c >= '0' && c <= '9'
                    : shape[i] == '+' ? c == '+' || c == '-'
                                      : c == shape[i];
    if (!ok) return false;
  }
  return true;
}

// A folder to run the program in: the default settings, drives C and A.
struct Folder {
  Folder() {
    Harness h;
    h.WriteDefaultSettings();
    fs::copy(h.dir.path(), dir.path(), fs::copy_options::recursive);
    fs::create_directories(dir / "drives/c/ARKIVAR");
    fs::create_directories(dir / "drives/a");
  }
  fs::path operator/(std::string_view name) const { return dir / name; }
  TempDir dir;
};

// The program in a pseudo-terminal, its standard error in stderr.txt of its folder, with
// environment settings before it.
PtySession::Options Program(const Folder& folder, const std::vector<std::string>& args,
                            const std::string& environment = "") {
  PtySession::Options o;
  o.dir = folder.dir.path();
  o.program = "/bin/sh";
  o.args = {"-c", "exec env " + environment + " \"$0\" \"$@\" 2>stderr.txt", TRADEPAL_BINARY};
  o.args.insert(o.args.end(), args.begin(), args.end());
  return o;
}

// Types keys and waits until the screen shows the text.
void Step(PtySession& pty, std::string_view keys, const char* shows) {
  pty.Send(keys);
  ASSERT_TRUE(pty.WaitForText(shows)) << "after '" << keys << "' no '" << shows << "':\n"
                                      << pty.ScreenText();
}

// From the print/view menu back to the swap-shop menu and out through Exit.
void ExitFromPrintView(PtySession& pty) {
  Step(pty, "5", kSwapShopMenu);
  Step(pty, "5", "Press Any Key To Exit To DOS");
  pty.Send("x");
  const auto status = pty.WaitExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(ExitCode(*status), 0);
}

// From the configuration menu: HOME.SWP printed to a printer that fails, then Exit.
void PrintToAFailingPrinterAndExit(PtySession& pty) {
  Step(pty, "5", kSwapShopMenu);
  Step(pty, "3", kPrintViewMenu);
  Step(pty, "3", kPrinterError);
  Step(pty, "x", kPrintViewMenu);
  ExitFromPrintView(pty);
}

// A swap list of n records whose names and descriptions hold bytes 128-255.
std::string SwapListWithGlyphs(int n) {
  std::string bytes;
  for (int i = 0; i < n; ++i) {
    std::string record = "FILE\x8e\x81" + std::to_string(1000 + i).substr(1) + ".TXT";
    record.resize(12, ' ');
    record += "DISK \xc9\xcd\xbb   ";
    std::string description = "B\x84r \xe8t\xe9 \xb0\xb1\xb2 \xda\xc4\xbf #" + std::to_string(i);
    description.resize(30, ' ');
    record += description;
    record += std::string("\x10\x27\x00\x00", 4);
    bytes += record;
  }
  return bytes;
}

TEST(CommandLineRun, ConventionalResults) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* out_starts;  // nullptr: nothing on standard output
    const char* err_starts;  // nullptr: nothing on standard error
  };
  const std::string version = std::string("tradepal ") + TRADEPAL_VERSION + "\n";
  const Case cases[] = {
      {{"-h"}, 0, "usage: tradepal [--drive L=DIR]...", nullptr},
      {{"--help"}, 0, "usage: tradepal [--drive L=DIR]...", nullptr},
      {{"-V"}, 0, version.c_str(), nullptr},
      {{"--version"}, 0, version.c_str(), nullptr},
      {{"--", "-h"}, 2, nullptr, "tradepal: unexpected argument '-h'\nusage: tradepal"},
      {{"-x"}, 2, nullptr, "tradepal: unknown option '-x'\nusage: tradepal"},
      {{"--frobnicate"}, 2, nullptr, "tradepal: unknown option '--frobnicate'\nusage:"},
      {{"--colors", "24"}, 2, nullptr, "tradepal: --colors wants 8, 16 or 256, not '24'\n"},
      {{"--printer-encoding=latin1"}, 2, nullptr, "tradepal: --printer-encoding wants cp437"},
      {{"--log"}, 2, nullptr, "tradepal: --log needs a value\nusage: tradepal"},
      {{"stray"}, 2, nullptr, "tradepal: unexpected argument 'stray'\nusage: tradepal"},
      // Accepted, then there is no terminal to run in.
      {{"--"}, 1, nullptr, "tradepal: "},
      {{"--printer-encoding", "utf-8", "--colors=8"}, 1, nullptr, "tradepal: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    TempDir dir;
    std::vector<std::string> argv = {TRADEPAL_BINARY};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const Finished run = RunCommand(argv, dir.path());
    EXPECT_EQ(ExitCode(run.status), c.status);
    EXPECT_TRUE(run.out.starts_with(c.out_starts ? c.out_starts : "")) << run.out;
    EXPECT_EQ(run.out.empty(), c.out_starts == nullptr) << run.out;
    EXPECT_TRUE(run.err.starts_with(c.err_starts ? c.err_starts : "")) << run.err;
    EXPECT_EQ(run.err.empty(), c.err_starts == nullptr) << run.err;
    EXPECT_TRUE(c.status != 1 || LinesOf(run.err).size() == 1u) << run.err;
    EXPECT_TRUE(fs::is_empty(dir.path()));  // nothing written, no settings file
  }
}

// A missing catalogue, a folder where a catalogue should be, a description length above 30
// and a printer command exiting 1: the dialogs as designed, and four lines naming each.
TEST(FailureReasons, GoToStandardErrorAtTheEndAndToTheLog) {
  Folder folder;
  fs::create_directory(folder / "drives/a/ARKIVAR.DTA");
  WriteFile(folder / "HOME.SWP", SwapListWithGlyphs(3));
  const std::string printer = "|echo 'out of paper' >&2; exit 1";
  PtySession pty(Program(folder, {"--printer", printer, "--log", "run.log"}));
  ASSERT_TRUE(pty.WaitForText(kMainMenu));
  Step(pty, "1", kStatsMenu);
  Step(pty, "1", kFileError);  // the home catalogue is missing
  Step(pty, "x", kConfigMenu);
  Step(pty, "4", kMainMenu);
  Step(pty, "1", kStatsMenu);
  Step(pty, "2", kFileError);  // the visitor's is a folder
  Step(pty, "x", kConfigMenu);
  CatalogueBuilder()
      .Add("A.TXT", "DISK 1", 10, "fine")
      .Add({"B.TXT", "DISK 1", 20, "too long", 31})
      .WriteTo(folder / "drives/c/ARKIVAR/ARKIVAR.DTA");
  Step(pty, "4", kMainMenu);
  Step(pty, "1", kStatsMenu);
  Step(pty, "1", kFileError);  // a description length of 31
  Step(pty, "x", kConfigMenu);
  PrintToAFailingPrinterAndExit(pty);

  const std::string home = (folder / "drives/c/ARKIVAR/ARKIVAR.DTA").string();
  const std::string visitor = (folder / "drives/a/ARKIVAR.DTA").string();
  const std::vector<std::string> expected = {
      "tradepal: statistics of the home catalogue: C:\\ARKIVAR\\ARKIVAR.DTA (" + home +
          "): cannot open: No such file or directory",
      "tradepal: statistics of the visitor catalogue: A:\\ARKIVAR.DTA (" + visitor +
          "): cannot open: Is a directory",
      "tradepal: statistics of the home catalogue: C:\\ARKIVAR\\ARKIVAR.DTA (" + home +
          "): description length 31 above 30 at record 2",
      "tradepal: printing HOME.SWP: " + printer + ": exit status 1; out of paper",
  };
  EXPECT_EQ(LinesOf(ReadFile(folder / "stderr.txt")), expected);

  const std::vector<std::string> logged = LinesOf(ReadFile(folder / "run.log"));
  ASSERT_EQ(logged.size(), expected.size());
  for (std::size_t i = 0; i < logged.size(); ++i) {
    EXPECT_TRUE(IsLocalTime(logged[i].substr(0, 25))) << logged[i];
    EXPECT_EQ(logged[i].substr(25), expected[i]);
  }
}

// Text that an 8-bit terminal would take for a CSI (0x9b), the same as UTF-8 (C2 9B), and
// bytes that are not UTF-8; and how every line of the program shows it.
const std::string kHostile = std::string("\x9b") + "32m\xc2\x9b" + "32m\xff\xc3(";
const std::string kHostileShown = "\\x9b32m\\xc2\\x9b32m\\xff\\xc3(";

TEST(FailureReasons, ControlsAndBrokenUtf8InAHostPathOrPrinterOutputAreShownAsEscapes) {
  // The home catalogue is missing on a drive whose folder name holds them, and the printer
  // command says them on its error output. Standard error is the terminal itself.
  Folder folder;
  const fs::path drive = folder / ("c" + kHostile);
  fs::create_directories(drive);
  WriteFile(folder / "HOME.SWP", SwapListWithGlyphs(3));
  const std::string printer = R"(|printf '\23332m\302\23332m\377\303(' >&2; exit 1)";
  PtySession::Options o;
  o.dir = folder.dir.path();
  o.args = {"--drive", "C=" + drive.string(), "--printer", printer, "--log", "run.log"};
  o.columns = 250;  // each line on a row of its own
  PtySession pty(o);
  ASSERT_TRUE(pty.WaitForText(kMainMenu));
  Step(pty, "1", kStatsMenu);
  Step(pty, "1", kFileError);
  Step(pty, "x", kConfigMenu);
  PrintToAFailingPrinterAndExit(pty);

  const std::vector<std::string> expected = {
      "tradepal: statistics of the home catalogue: C:\\ARKIVAR\\ARKIVAR.DTA (" +
          (folder / "c").string() + kHostileShown +
          "/ARKIVAR/ARKIVAR.DTA): cannot open: No such file or directory",
      "tradepal: printing HOME.SWP: " + printer + ": exit status 1; " + kHostileShown,
  };
  const std::string screen = pty.ScreenText();
  for (const std::string& line : expected) EXPECT_NE(screen.find(line), std::string::npos) << line;
  const std::vector<std::string> logged = LinesOf(ReadFile(folder / "run.log"));
  ASSERT_EQ(logged.size(), expected.size());
  for (std::size_t i = 0; i < logged.size(); ++i) EXPECT_EQ(logged[i].substr(25), expected[i]);
}

TEST(FailureReasons, ControlsAndBrokenUtf8InAnOptionAreShownAsEscapes) {
  TempDir dir;
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--colors", kHostile},
       "tradepal: --colors wants 8, 16 or 256, not '" + kHostileShown + "'\nusage: tradepal"},
      {{"--drive", kHostile},
       "tradepal: --drive wants L=DIR with a drive letter A to Z, not '" + kHostileShown +
           "'\nusage: tradepal"},
      {{"--log", (dir / kHostile / "run.log").string()},
       "tradepal: cannot open the log " + dir.path().string() + "/" + kHostileShown +
           "/run.log: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::vector<std::string> argv = {TRADEPAL_BINARY};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const Finished run = RunCommand(argv, dir.path());
    EXPECT_EQ(ExitCode(run.status), 2);
    EXPECT_TRUE(run.err.starts_with(c.err)) << run.err;
  }
}

TEST(FailureReasons, LogThatCannotBeOpenedIsRefusedAtStart) {
  TempDir dir;
  fs::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0666), 0);
  const struct {
    fs::path log;
    const char* reason;
  } cases[] = {
      {dir / "folder", "Is a directory"},
      {dir / "no/such/folder/run.log", "No such file or directory"},
      {dir / "fifo", "a FIFO that nothing reads"},  // refused at once, never waited on
  };
  for (const auto& [log, reason] : cases) {
    SCOPED_TRACE(log);
    PtySession::Options o;
    o.dir = dir.path();
    o.program = "/bin/sh";
    o.args = {"-c", "exec \"$0\" --log \"$1\" 2>stderr.txt", TRADEPAL_BINARY, log.string()};
    PtySession pty(o);
    const auto status = pty.WaitExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(ExitCode(*status), 2);
    const std::vector<std::string> err = LinesOf(ReadFile(dir / "stderr.txt"));
    ASSERT_EQ(err.size(), 1u);
    EXPECT_EQ(err[0], "tradepal: cannot open the log " + log.string() + ": " + reason);
    EXPECT_EQ(pty.AltScreenEntries(), 0);  // the terminal was never touched
    EXPECT_FALSE(fs::exists(dir / "TRADEPAL.CFG"));
  }
}

TEST(FailureReasons, LogToAFifoThatIsReadGetsTheLines) {
  Folder folder;
  ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0666), 0);
  const int reader = ::open((folder / "fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  PtySession pty(Program(folder, {"--log", "fifo"}));
  ASSERT_TRUE(pty.WaitForText(kMainMenu));
  Step(pty, "1", kStatsMenu);
  Step(pty, "1", kFileError);  // the home catalogue is missing
  std::string got(4096, '\0');
  const ssize_t n = ::read(reader, got.data(), got.size());
  ::close(reader);
  ASSERT_GT(n, 0);
  got.resize(static_cast<std::size_t>(n));
  EXPECT_TRUE(IsLocalTime(got.substr(0, 25))) << got;
  EXPECT_TRUE(got.substr(25).starts_with("tradepal: statistics of the home catalogue: ")) << got;
  EXPECT_TRUE(got.ends_with(": cannot open: No such file or directory\n")) << got;
}

// A command that never ends and has a child: Esc while the program waits for it ends the wait
// at once, as a printer failure, and nothing of its process group remains.
// A printout of HOME.SWP to a command whose group never reads nor ends: the program waits for
// it. The command's process group, while it is alive.
pid_t StartPrintoutThatNeverEnds(PtySession& pty, const Folder& folder) {
  EXPECT_TRUE(pty.WaitForText(kMainMenu));
  Step(pty, "2", kSwapShopMenu);
  Step(pty, "3", kPrintViewMenu);
  Step(pty, "3", "PRINTING!");
  EXPECT_TRUE(pty.WaitUntil([&] { return fs::exists(folder / "group"); }));
  pty.Settle();  // the printout is in the pipe; the program waits for the command's end
  const pid_t group = std::stoi(ReadFile(folder / "group"));
  EXPECT_FALSE(LiveProcessesOfGroup(group).empty());
  return group;
}

// Waits a moment for the group's last process to go (SIGKILL is sent; its delivery is quick).
void ExpectGroupGone(pid_t group) {
  std::vector<std::string> live = LiveProcessesOfGroup(group);
  for (int i = 0; i < 100 && !live.empty(); ++i) {
    std::this_thread::sleep_for(10ms);
    live = LiveProcessesOfGroup(group);
  }
  EXPECT_TRUE(live.empty()) << live.front();
}

constexpr const char* kNeverEnds = "|echo $$ > group; sleep 1000 & sleep 1000";

// The run's one failure line on standard error: the printout given up by Esc.
void ExpectGivenUpByEsc(const Folder& folder) {
  const std::vector<std::string> err = LinesOf(ReadFile(folder / "stderr.txt"));
  ASSERT_EQ(err.size(), 1u);
  EXPECT_TRUE(err[0].ends_with(": Esc pressed while waiting for the printer")) << err[0];
}

// The first Esc asks the printout to stop; the program waits on for the printer.
void FirstEscWaitsOn(PtySession& pty) {
  pty.Send("\x1b");
  pty.Watch(300ms);
  EXPECT_NE(pty.ScreenText().find("Press ESC Key To Abort Printing"), std::string::npos)
      << pty.ScreenText();
}

TEST(PrinterCommand, SecondEscEndsTheWaitAndTheWholeGroup) {
  Folder folder;
  WriteFile(folder / "HOME.SWP", SwapListWithGlyphs(3));
  PtySession pty(Program(folder, {"--printer", kNeverEnds}));
  const pid_t group = StartPrintoutThatNeverEnds(pty, folder);
  FirstEscWaitsOn(pty);
  EXPECT_FALSE(LiveProcessesOfGroup(group).empty());
  Step(pty, "\x1b", kPrinterError);  // well before the 30 s
  ExpectGroupGone(group);
  Step(pty, "x", kPrintViewMenu);
  ExitFromPrintView(pty);
  ExpectGivenUpByEsc(folder);
}

TEST(PrinterCommand, AnEndingSignalDuringTheWaitEndsTheWholeGroupToo) {
  Folder folder;
  WriteFile(folder / "HOME.SWP", SwapListWithGlyphs(3));
  PtySession pty(Program(folder, {"--printer", kNeverEnds}));
  const pid_t group = StartPrintoutThatNeverEnds(pty, folder);
  pty.Signal(SIGTERM);
  const auto status = pty.WaitExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM);
  ExpectGroupGone(group);
}

// A FIFO whose reader reads nothing and which is already full: the printing panel is on the
// screen while the program waits to hand it the first line, and comes back whole when the
// terminal is resized meanwhile. Esc, then Esc again, gives the printout up.
TEST(PrinterDevice, PanelIsShownWhileThePrinterAcceptsNothing) {
  Folder folder;
  WriteFile(folder / "HOME.SWP", SwapListWithGlyphs(3));
  const fs::path fifo = folder / "printer";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const int filler = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(filler, 0);
  const std::string block(4096, 'x');
  while (::write(filler, block.data(), block.size()) > 0) {
  }
  ::close(filler);
  PtySession pty(Program(folder, {"--printer", fifo.string()}));
  ASSERT_TRUE(pty.WaitForText(kMainMenu));
  Step(pty, "2", kSwapShopMenu);
  Step(pty, "3", kPrintViewMenu);
  Step(pty, "3", "Press ESC Key To Abort Printing");
  EXPECT_NE(pty.ScreenText().find("PRINTING!"), std::string::npos);
  const std::size_t before = pty.BytesRead();
  pty.Resize(30, 100);
  ASSERT_TRUE(pty.WaitUntil([&] { return pty.BytesRead() > before; }));  // the repaint
  pty.Settle();
  EXPECT_NE(pty.ScreenText().find("Press ESC Key To Abort Printing"), std::string::npos)
      << pty.ScreenText();
  FirstEscWaitsOn(pty);
  Step(pty, "\x1b", kPrinterError);
  Step(pty, "x", kPrintViewMenu);
  ExitFromPrintView(pty);
  ::close(reader);
  ExpectGivenUpByEsc(folder);
}

// A printer that takes about 10 KB a second, and a printout of 5,000 records (about 400 KB).
// Esc a second in stops it at the next record: the closing footer is printed once the printer
// takes it, then DONE! and the prompt. Esc pressed again while the printer is waited for gives
// the printout up.
TEST(PrinterCommand, EscWithASlowPrinterStopsAtTheNextRecord) {
  for (const int escs : {1, 2}) {
    SCOPED_TRACE(std::to_string(escs) + " Esc");
    Folder folder;
    WriteFile(folder / "HOME.SWP", SwapListWithGlyphs(5000));
    const std::string slow = std::string("|'") + TRADEPAL_SLOW_READER + "' 10240 > printout.txt";
    PtySession pty(Program(folder, {"--printer", slow}));
    ASSERT_TRUE(pty.WaitForText(kMainMenu));
    Step(pty, "2", kSwapShopMenu);
    Step(pty, "3", kPrintViewMenu);
    Step(pty, "3", "Press ESC Key To Abort Printing");
    pty.Watch(1s);
    pty.Send("\x1b");
    if (escs == 2) {
      pty.Watch(1s);
      Step(pty, "\x1b", kPrinterError);
      Step(pty, "x", kPrintViewMenu);
      ExitFromPrintView(pty);
      ExpectGivenUpByEsc(folder);
      continue;
    }
    const auto shows = [&](const char* text) {
      return pty.ScreenText().find(text) != std::string::npos;
    };
    // The prompt is drawn after DONE!, and may arrive in a later read.
    const char* prompt = "Press Any Key To Return To Print/View Menu";
    ASSERT_TRUE(pty.WaitUntil([&] { return shows(prompt) || shows(kPrinterError); }, 40s));
    ASSERT_TRUE(shows(prompt)) << pty.ScreenText();
    EXPECT_TRUE(shows("   DONE!   "));
    Step(pty, "x", kPrintViewMenu);
    ExitFromPrintView(pty);
    EXPECT_EQ(ReadFile(folder / "stderr.txt"), "");
    // Part of the list, then the closing footer: an empty line and the next page's number.
    const std::string printout = ReadFile(folder / "printout.txt");
    int records = 0;
    for (std::size_t at = printout.find("\r\n  FILE"); at != std::string::npos;
         at = printout.find("\r\n  FILE", at + 1)) {
      ++records;
    }
    EXPECT_GT(records, 0);
    EXPECT_LT(records, 5000);
    const std::string footer =
        "\r\n\r\n" + std::string(36, ' ') + "Page- " + std::to_string(1 + records / 58) + " \r\n\f";
    EXPECT_TRUE(printout.ends_with(footer)) << printout.substr(printout.size() - 200);
  }
}

// The default destination where no print queue can be found: the dialog, and lp's own words.
TEST(PrinterCommand, DefaultSpoolerWithoutAQueueSaysWhy) {
  Folder folder;
  WriteFile(folder / "HOME.SWP", SwapListWithGlyphs(3));
  const std::string no_server =
      "-u LPDEST -u PRINTER CUPS_SERVER=" + (folder / "no-cups.sock").string();
  PtySession pty(Program(folder, {}, no_server));
  ASSERT_TRUE(pty.WaitForText(kMainMenu));
  Step(pty, "2", kSwapShopMenu);
  Step(pty, "3", kPrintViewMenu);
  Step(pty, "3", kPrinterError);
  Step(pty, "x", kPrintViewMenu);
  ExitFromPrintView(pty);
  const std::vector<std::string> err = LinesOf(ReadFile(folder / "stderr.txt"));
  ASSERT_EQ(err.size(), 1u);
  EXPECT_TRUE(err[0].starts_with("tradepal: printing HOME.SWP: |lp ")) << err[0];
  EXPECT_TRUE(err[0].ends_with(": exit status 1; lp: Error - No default destination.")) << err[0];
}

// The "-o name=value" options of the default spooler command, as one CUPS option text.
std::string DefaultSpoolerOptions() {
  std::istringstream words(platform::kDefaultPrinter);
  std::string options;
  for (std::string word; words >> word;) {
    if (word != "-o") continue;
    words >> word;
    options += (options.empty() ? "" : " ") + word;
  }
  return options;
}

// A PDF read as the issue's user would: its page count and size, and each page's lines (empty
// ones dropped), through poppler's pdfinfo and pdftotext.
struct PdfReading {
  int pages = 0;
  std::string size;  // "595 x 842"
  std::vector<std::vector<std::string>> lines;
};

PdfReading ReadPdf(const fs::path& pdf) {
  PdfReading reading;
  const fs::path dir = pdf.parent_path();
  for (const std::string& line : LinesOf(RunCommand({"pdfinfo", pdf.string()}, dir).out)) {
    const std::size_t value = line.find_first_not_of(' ', line.find(':') + 1);
    if (line.starts_with("Pages:")) reading.pages = std::stoi(line.substr(value));
    if (line.starts_with("Page size:"))
      reading.size = line.substr(value, line.find(" pts") - value);
  }
  const Finished text = RunCommand({"pdftotext", "-layout", pdf.string(), "-"}, dir);
  std::string page;
  std::istringstream in(text.out);
  for (std::string chunk; std::getline(in, chunk, '\f');) {
    std::vector<std::string> kept;
    for (const std::string& line : LinesOf(chunk)) {
      if (line.find_first_not_of(' ') != std::string::npos) kept.push_back(line);
    }
    if (!kept.empty()) reading.lines.push_back(kept);
  }
  return reading;
}

// Each page of a list of n records on a sheet of its own: the title, the column headings and
// their rules, the page's records and its footer last, far to the right.
void ExpectListPages(const PdfReading& pdf, int records, const std::string& size) {
  const int pages = 1 + records / 58;
  EXPECT_EQ(pdf.pages, pages);
  EXPECT_EQ(pdf.size, size);
  ASSERT_EQ(pdf.lines.size(), static_cast<std::size_t>(pages));
  for (int p = 0; p < pages; ++p) {
    SCOPED_TRACE("page " + std::to_string(p + 1));
    const int on_page = p + 1 < pages ? 58 : records % 58;
    const std::vector<std::string>& lines = pdf.lines[static_cast<std::size_t>(p)];
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(3 + on_page + 1));
    EXPECT_GE(lines.back().find_first_not_of(' '), 30u) << lines.back();   // "Page- N"
    EXPECT_GT(lines.front().find_first_not_of(' '), 5u) << lines.front();  // the centred title
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
      EXPECT_LE(lines[i].find_first_not_of(' '), 3u) << lines[i];  // from column 3
    }
  }
}

constexpr int kRecords = 130;  // three pages: 58, 58 and 14 records

// The printout's line-printer bytes, from the program headless.
std::string ListPrintout() {
  Harness h;
  h.WriteDefaultSettings();
  WriteFile(h.dir / "HOME.SWP", SwapListWithGlyphs(kRecords));
  h.keys.Add({"2", "3", "3"}).Pause().Add("x");
  h.Run();
  return h.printer.received;
}

TEST(Spooler, TextFilterPutsEachListPageOnOneSheet) {
  const std::string expected_input = SpooledText(ListPrintout());
  for (const auto& [media, size] :
       {std::pair{"A4", "595 x 842"}, std::pair{"Letter", "612 x 792"}}) {
    SCOPED_TRACE(media);
    TempDir out;
    const std::string filter = "|tee '" + (out / "filter-input.txt").string() +
                               "' | PPD=/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd "
                               "/usr/lib/cups/filter/texttopdf 1 user list 1 'media=" +
                               media + " " + DefaultSpoolerOptions() + "' > '" +
                               (out / "list.pdf").string() + "'";
    Harness h(platform::MakePrinter(filter));
    h.WriteDefaultSettings();
    WriteFile(h.dir / "HOME.SWP", SwapListWithGlyphs(kRecords));
    h.keys.Add({"2", "3", "3"}).Pause().Add("x");
    h.Run();
    EXPECT_EQ(ReadFile(out / "filter-input.txt"), expected_input);
    ExpectListPages(ReadPdf(out / "list.pdf"), kRecords, size);
  }
}

// A CUPS scheduler of the test's own, on a socket and in folders of its own (out/ for the
// files that its queues print to); stopped at the end.
class Scheduler {
 public:
  explicit Scheduler(const fs::path& dir) : dir_(dir) {
    const passwd* lp = ::getpwnam("lp");
    if (lp == nullptr) throw std::runtime_error("no user lp");
    fs::permissions(dir, fs::perms(0755));
    for (const char* sub : {"spool", "spool/tmp", "cache", "state", "log", "out"}) {
      fs::create_directories(dir / sub);
      if (::chown((dir / sub).c_str(), lp->pw_uid, lp->pw_gid) != 0) {
        throw std::runtime_error("chown failed");
      }
    }
    WriteFile(dir / "cupsd.conf", "Listen " + Socket() +
                                      "\nLogLevel warn\nPreserveJobFiles Yes\n"
                                      "PreserveJobHistory Yes\n<Location />\n  Order allow,deny\n"
                                      "  Allow all\n</Location>\n");
    const std::string d = dir.string();
    WriteFile(dir / "cups-files.conf", "User lp\nGroup lp\nFileDevice Yes\nServerRoot " + d +
                                           "\nRequestRoot " + d + "/spool\nCacheDir " + d +
                                           "/cache\nStateDir " + d + "/state\nTempDir " + d +
                                           "/spool/tmp\nErrorLog " + d +
                                           "/log/error_log\n"
                                           "AccessLog " +
                                           d + "/log/access_log\nPageLog " + d + "/log/page_log\n");
    std::vector<std::string> argv = {"cupsd",           "-f", "-c",
                                     d + "/cupsd.conf", "-s", d + "/cups-files.conf"};
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    if (::posix_spawnp(&pid_, "cupsd", nullptr, nullptr, args.data(), environ) != 0) {
      throw std::runtime_error("cannot start cupsd");
    }
    ::setenv("CUPS_SERVER", Socket().c_str(), 1);
    for (int i = 0; i < 500 && !fs::exists(Socket()); ++i) std::this_thread::sleep_for(10ms);
  }
  ~Scheduler() {
    ::unsetenv("CUPS_SERVER");
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  std::string Socket() const { return (dir_ / "cups.sock").string(); }
  fs::path Spool() const { return dir_ / "spool"; }

 private:
  fs::path dir_;
  pid_t pid_ = -1;
};

TEST(Spooler, EndToEndThroughACupsSchedulerOfItsOwn) {
  if (::geteuid() != 0) GTEST_SKIP() << "cupsd runs its filters as lp only when started as root";
  const std::string expected_input = SpooledText(ListPrintout());
  TempDir cups;
  Scheduler scheduler(cups.path());
  const fs::path dir = cups.path();
  int job = 0;
  // A queue for each sheet, its media the queue's default; the program's destination is lp's
  // default queue, whichever that is.
  for (const auto& [media, size] :
       {std::pair{"Letter", "612 x 792"}, std::pair{"A4", "595 x 842"}}) {
    SCOPED_TRACE(media);
    const std::string queue = std::string("list-") + media;
    const fs::path output = dir / "out" / (queue + ".pdf");
    ASSERT_EQ(ExitCode(RunCommand({"lpadmin", "-p", queue, "-E", "-v", "file://" + output.string(),
                                   "-m", "lsb/usr/cupsfilters/Generic-PDF_Printer-PDF.ppd", "-o",
                                   std::string("media-default=") + media},
                                  dir)
                           .status),
              0);
    ASSERT_EQ(ExitCode(RunCommand({"lpadmin", "-d", queue}, dir).status), 0);

    Folder folder;
    WriteFile(folder / "HOME.SWP", SwapListWithGlyphs(kRecords));
    PtySession pty(Program(folder, {}, "-u LPDEST -u PRINTER"));  // the default destination
    ASSERT_TRUE(pty.WaitForText(kMainMenu));
    Step(pty, "2", kSwapShopMenu);
    Step(pty, "3", kPrintViewMenu);
    Step(pty, "3", "   DONE!   ");
    Step(pty, "x", kPrintViewMenu);
    ExitFromPrintView(pty);
    EXPECT_EQ(ReadFile(folder / "stderr.txt"), "");

    // The job ends when its PDF has arrived whole.
    const auto whole = [&] {
      return fs::exists(output) &&
             RunCommand({"lpstat", "-W", "not-completed", "-o"}, dir).out.empty();
    };
    for (int i = 0; i < 600 && !whole(); ++i) std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(whole()) << ReadFile(dir / "log/error_log");
    const std::string kept = "d0000" + std::to_string(++job) + "-001";  // the job kept
    EXPECT_EQ(ReadFile(scheduler.Spool() / kept), expected_input);
    ExpectListPages(ReadPdf(output), kRecords, size);
  }
}

}  // namespace
}  // namespace tp::test
