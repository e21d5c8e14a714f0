// SPDX-License-Identifier: MIT
#include "config/SettingsFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/App.h"
#include "support/AsNobody.h"
#include "support/Harness.h"
#include "support/MenuProbe.h"
#include "support/ScreenText.h"
#include "ui/Furniture.h"
#include "ui/Key.h"

namespace tp {
namespace {

namespace fs = std::filesystem;
using run::Settings;

const std::string kDefaultBytes =
    "Your Name\r\nC\r\n\\ARKIVAR\\ARKIVAR.DTA\r\nA\r\n\\ARKIVAR.DTA\r\n?\r\n"
    "\\????????\\????????.???\r\n";

bool ShowsGreeting(const ui::Screen& screen) {
  return screen.RowText(12, 37, 43) == "  HELLO";
}

bool ShowsMenu(const ui::Screen& screen, ui::MenuId menu) {
  return test::ShowsMenuBoxExactly(screen, menu);
}

// The program with its file calls through ops, until Exit or the end of the key script.
bool RunWith(test::Harness& h, platform::FileOps& ops) {
  run::Context ctx{run::RunState{}, h.screen, h.drives, h.printer, ops};
  try {
    app::RunProgram(ctx);
    return true;
  } catch (const ui::ScriptEnded&) {
    h.ctx.run = ctx.run;
    return false;
  }
}

TEST(SettingsFirstRun, GreetsWritesTheDefaultFileAndStartsNormally) {
  test::Harness h;
  EXPECT_FALSE(h.Run());  // waits at the greeting's key
  EXPECT_TRUE(test::ScreenMatchesFixture(h.screen, "settings_first_run"));
  EXPECT_EQ(test::ReadFile(h.dir / "TRADEPAL.CFG"), kDefaultBytes);
  EXPECT_EQ(kDefaultBytes.size(), 80u);
  EXPECT_FALSE(fs::exists(h.dir / config::kNewSettingsFileName));

  test::Harness next;
  next.keys.Add({"x", "y"});  // the greeting's key, then one beep in the menu
  EXPECT_FALSE(next.Run());   // the main menu after the restart
  EXPECT_FALSE(ShowsGreeting(next.screen));
  EXPECT_TRUE(ShowsMenu(next.screen, ui::MenuId::kMainMenu));
  EXPECT_EQ(next.speaker.beeps, 1);
  EXPECT_EQ(next.ctx.run.settings, run::DefaultSettings());
  EXPECT_EQ(next.ctx.run.VisitorName, "Visitor");
  EXPECT_EQ(test::ReadFile(next.dir / "TRADEPAL.CFG"), kDefaultBytes);
}

struct ReadCase {
  const char* name;
  std::string bytes;
  std::optional<Settings> read;  // nullopt: the file counts as unreadable
};

const Settings kOdd{"Smith, John",      "\"", "  \\LEAD\\X.DTA", "",
                    "\\a,b\\\"c\".DTA", "\t", "\x80\xe9\xff \\"};
const std::string kOddLines[] = {"Smith, John",      "\"", "  \\LEAD\\X.DTA", "",
                                 "\\a,b\\\"c\".DTA", "\t", "\x80\xe9\xff \\"};

std::string Joined(std::string_view end, int count = 7) {
  std::string out;
  for (int i = 0; i < count; ++i) out += kOddLines[i] + std::string(end);
  return out;
}

const std::string k1000(1000, 'x');
const std::string k64KiB(64 * 1024, 'x');

std::string SevenLinesOf(std::size_t width) {
  std::string out;
  for (int i = 0; i < 7; ++i) out += std::string(width, 'x') + "\r\n";
  return out;
}

const ReadCase kReadCases[] = {
    {"CrLf", Joined("\r\n"), kOdd},
    {"LfOnly", Joined("\n"), kOdd},
    {"CrOnly", Joined("\r"), kOdd},
    {"MixedEnds", "A\rB\nC\r\nD\n\rF\r\nG\n", Settings{"A", "B", "C", "D", "", "F", "G"}},
    {"CtrlZAfterLineSeven",
     Joined("\r\n") + "\x1a"
                      "garbage",
     kOdd},
    {"ExtraLinesIgnored", Joined("\r\n") + "eighth\r\nninth", kOdd},
    {"SixLines", Joined("\r\n", 6), std::nullopt},
    {"Empty", "", std::nullopt},
    {"SeventhLineWithoutEnd", Joined("\r\n", 6) + kOddLines[6], std::nullopt},
    {"CtrlZInsideTheLines", Joined("\r\n", 3) + "\x1a" + Joined("\r\n"), std::nullopt},
    {"CtrlZBeforeTheLastEnd", Joined("\r\n", 6) + "x\x1a\r\n", std::nullopt},
    {"CtrlZAfterALoneCr", "A\r\x1a" + Joined("\r\n"), std::nullopt},
    // The file is read whole, however long its lines: every character of a line is its value.
    {"LongTailIgnored", Joined("\r\n") + std::string(1 << 20, 'x'), kOdd},
    {"OneEndlessLine", std::string(1 << 20, 'x'), std::nullopt},
    {"SevenLinesOf1000Bytes", SevenLinesOf(1000),
     Settings{k1000, k1000, k1000, k1000, k1000, k1000, k1000}},
    // A value is held up to 64 KiB: a longer line is a damaged file, read no further.
    {"SevenLinesOf64KiB", SevenLinesOf(64 * 1024),
     Settings{k64KiB, k64KiB, k64KiB, k64KiB, k64KiB, k64KiB, k64KiB}},
    {"AFirstLineOver64KiB", "x" + SevenLinesOf(64 * 1024), std::nullopt},
    {"FirstLineOf4100Characters",
     std::string(4100, 'N') + "\r\n" + Joined("\r\n").substr(kOddLines[0].size() + 2),
     Settings{std::string(4100, 'N'), kOdd.HomeDrive, kOdd.HomePath, kOdd.VisitorDrive,
              kOdd.VisitorPath, kOdd.AltDrive, kOdd.AltPath}},
};

class SettingsRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(SettingsRead, ReadsExactlyOrStartsAfresh) {
  const ReadCase& c = GetParam();
  test::Harness h;
  test::WriteFile(h.dir / "TRADEPAL.CFG", c.bytes);
  EXPECT_FALSE(h.Run());
  if (c.read) {
    EXPECT_FALSE(ShowsGreeting(h.screen));
    EXPECT_EQ(h.ctx.run.settings, *c.read);
    EXPECT_EQ(test::ReadFile(h.dir / "TRADEPAL.CFG"), c.bytes);  // reading changes nothing
  } else {
    EXPECT_TRUE(ShowsGreeting(h.screen));
    EXPECT_EQ(test::ReadFile(h.dir / "TRADEPAL.CFG"), kDefaultBytes);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, SettingsRead, ::testing::ValuesIn(kReadCases),
                         [](const ::testing::TestParamInfo<ReadCase>& p) {
                           return std::string(p.param.name);
                         });

// Values read from any line ends are written back exactly, each with CR LF, by every form's save.
TEST(SettingsSave, WritesBackWhatWasReadWithCrLf) {
  for (const ui::Key form : {"1", "2", "3"}) {
    SCOPED_TRACE("configuration menu key " + form);
    test::Harness h;
    test::WriteFile(h.dir / "TRADEPAL.CFG", Joined("\n") + "an eighth line\n");
    h.keys.Add({"3", form, ui::keys::kEnter, ui::keys::kEnter});
    if (form != "3") h.keys.Add(ui::keys::kEnter);
    h.keys.Add({"x", "x"});  // the prompt's key, then one beep in the menu
    EXPECT_FALSE(h.Run());
    EXPECT_EQ(test::ReadFile(h.dir / "TRADEPAL.CFG"), Joined("\r\n"));
  }
}

TEST(SettingsRead, UsesAFileNamedInAnotherCase) {
  test::Harness h;
  test::WriteFile(h.dir / "tradepal.cfg", "damaged\r\n");
  EXPECT_FALSE(h.Run());
  EXPECT_TRUE(ShowsGreeting(h.screen));
  EXPECT_EQ(test::ReadFile(h.dir / "tradepal.cfg"), kDefaultBytes);
  EXPECT_FALSE(fs::exists(h.dir / "TRADEPAL.CFG"));

  test::Harness read;
  test::WriteFile(read.dir / "Tradepal.Cfg", Joined("\r\n"));
  EXPECT_FALSE(read.Run());
  EXPECT_EQ(read.ctx.run.settings, kOdd);
}

// The file calls where unnamed files (O_TMPFILE) are refused with the error refusal: EOPNOTSUPP
// from a file system that cannot make them, EISDIR from a kernel that has none; 0 refuses none.
class NoUnnamedFileOps : public platform::FileOps {
 public:
  explicit NoUnnamedFileOps(int refusal) : refusal_(refusal) {}
  int Open(const char* path, int flags, mode_t mode) override {
    if (refusal_ != 0 && (flags & O_TMPFILE) == O_TMPFILE) {
      errno = refusal_;
      return -1;
    }
    return FileOps::Open(path, flags, mode);
  }

 private:
  int refusal_;
};

// File calls that fail at one chosen step of a save, as a full or broken disk would.
class FailingFileOps : public NoUnnamedFileOps {
 public:
  enum class Step { kCreate, kWrite, kShortWrite, kFlush, kName, kClose, kRename };
  explicit FailingFileOps(Step step, bool unnamed_refused = false)
      : NoUnnamedFileOps(unnamed_refused ? EOPNOTSUPP : 0), step_(step) {}

  int Open(const char* path, int flags, mode_t mode) override {
    if (step_ == Step::kCreate) return Fail(ENOSPC);
    return NoUnnamedFileOps::Open(path, flags, mode);
  }
  int Link(int fd, const char* path) override {
    return step_ == Step::kName ? Fail(ENOSPC) : FileOps::Link(fd, path);
  }
  ssize_t Write(int fd, const void* data, std::size_t size) override {
    if (step_ == Step::kWrite) return Fail(EIO);
    if (step_ == Step::kShortWrite) {
      if (wrote_part_) return Fail(ENOSPC);
      wrote_part_ = true;
      return FileOps::Write(fd, data, size / 2);  // part of the file reaches the disk
    }
    return FileOps::Write(fd, data, size);
  }
  int Fsync(int fd) override { return step_ == Step::kFlush ? Fail(EIO) : FileOps::Fsync(fd); }
  int Close(int fd) override {
    const int result = FileOps::Close(fd);
    return step_ == Step::kClose ? Fail(EIO) : result;
  }
  int Rename(const char* from, const char* to) override {
    return step_ == Step::kRename ? Fail(EXDEV) : FileOps::Rename(from, to);
  }

 private:
  static int Fail(int error) {
    errno = error;
    return -1;
  }
  Step step_;
  bool wrote_part_ = false;
};

const std::string kSavedBytes =
    "Owner, The\r\nD\r\n\\CAT\\HOME.DTA\r\nB\r\n\\V.DTA\r\nE\r\n"
    "\\ALT.DTA\r\nan eighth line\r\n";

// The configuration menu's home form with a new name, then the save.
void ScriptHomeFormSave(test::Harness& h) {
  test::WriteFile(h.dir / "TRADEPAL.CFG", kSavedBytes);
  test::WriteFile(h.dir / "VISITOR.SWP", "swap");
  h.keys.Add({"3", "1"})
      .Type("New Owner")
      .Add({ui::keys::kEnter, ui::keys::kEnter, ui::keys::kEnter, "x"});
}

void ExpectFailedSave(test::Harness& h, bool ended_in_menu) {
  EXPECT_EQ(test::ReadFile(h.dir / "TRADEPAL.CFG"), kSavedBytes);
  EXPECT_FALSE(fs::exists(h.dir / "VISITOR.SWP"));
  if (ended_in_menu) {
    EXPECT_TRUE(ShowsMenu(h.screen, ui::MenuId::kConfigMenu));
    EXPECT_EQ(h.ctx.run.settings.OwnerName, "Owner, The");  // the settings read again
  } else {
    EXPECT_EQ(h.screen.RowText(14, 19, 63), "TRADEPAL Has Encountered A File Opening Error");
    EXPECT_EQ(h.ctx.run.settings.OwnerName, "New Owner");
  }
}

class FailedSave : public ::testing::TestWithParam<FailingFileOps::Step> {};

TEST_P(FailedSave, ShowsTheErrorAndKeepsTheOldFile) {
  for (const bool unnamed_refused : {false, true}) {
    // A file named from the start takes no name later.
    if (unnamed_refused && GetParam() == FailingFileOps::Step::kName) continue;
    for (const bool continue_after_dialog : {false, true}) {
      SCOPED_TRACE(std::string(unnamed_refused ? "named from the start, " : "") +
                   (continue_after_dialog ? "after the dialog" : "at the dialog"));
      test::Harness h;
      ScriptHomeFormSave(h);
      if (continue_after_dialog) h.keys.Add("x");
      FailingFileOps ops(GetParam(), unnamed_refused);
      EXPECT_FALSE(RunWith(h, ops));
      ExpectFailedSave(h, continue_after_dialog);
      EXPECT_FALSE(fs::exists(h.dir / config::kNewSettingsFileName));
    }
  }
}

std::string StepName(const ::testing::TestParamInfo<FailingFileOps::Step>& p) {
  constexpr const char* kNames[] = {"Create", "Write", "ShortWrite", "Flush",
                                    "Name",   "Close", "Rename"};
  return kNames[static_cast<int>(p.param)];
}

INSTANTIATE_TEST_SUITE_P(
    Steps, FailedSave,
    ::testing::Values(FailingFileOps::Step::kCreate, FailingFileOps::Step::kWrite,
                      FailingFileOps::Step::kShortWrite, FailingFileOps::Step::kFlush,
                      FailingFileOps::Step::kName, FailingFileOps::Step::kClose,
                      FailingFileOps::Step::kRename),
    StepName);

// File calls that stop their process (SIGSTOP) just before one step of a save, so that the
// test can kill it (SIGKILL) there.
class StoppingFileOps : public NoUnnamedFileOps {
 public:
  enum class Step { kWrite, kFlush, kName, kClose, kRename };
  StoppingFileOps(Step step, int unnamed_refusal)
      : NoUnnamedFileOps(unnamed_refusal), step_(step) {}
  ssize_t Write(int fd, const void* data, std::size_t size) override {
    StopAt(Step::kWrite);
    return FileOps::Write(fd, data, size);
  }
  int Fsync(int fd) override {
    StopAt(Step::kFlush);
    return FileOps::Fsync(fd);
  }
  int Link(int fd, const char* path) override {
    StopAt(Step::kName);
    return FileOps::Link(fd, path);
  }
  int Close(int fd) override {
    StopAt(Step::kClose);
    return FileOps::Close(fd);
  }
  int Rename(const char* from, const char* to) override {
    StopAt(Step::kRename);
    return FileOps::Rename(from, to);
  }

 private:
  void StopAt(Step step) {
    if (step == step_) ::raise(SIGSTOP);
  }
  Step step_;
};

// A save killed at any step leaves the old file whole. Until the new file is whole it has no
// name (where the file system can make unnamed files), so nothing is left beside the old one;
// a TRADEPAL.CFG.new left by a kill at the last steps, or where every new file has its name
// from the start, is removed when the program next starts.
TEST(SettingsSave, AKilledSaveLeavesTheOldFileAndNothingAfterTheNextStart) {
  using Step = StoppingFileOps::Step;
  const char* names[] = {"write", "flush", "name", "close", "rename"};
  for (const int refusal : {0, EOPNOTSUPP, EISDIR}) {  // unnamed files made, or refused
    const bool unnamed_refused = refusal != 0;
    for (const Step step : {Step::kWrite, Step::kFlush, Step::kName, Step::kClose, Step::kRename}) {
      if (unnamed_refused && step == Step::kName) continue;  // named from the start
      SCOPED_TRACE(std::string(unnamed_refused ? "named from the start" : "unnamed") +
                   (refusal == EISDIR ? " (no unnamed files in the kernel)" : "") +
                   ", killed before " + names[static_cast<int>(step)]);
      test::Harness h;
      test::WriteFile(h.dir / "TRADEPAL.CFG", kSavedBytes);
      h.ctx.run.settings.OwnerName = "New Owner";
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        StoppingFileOps ops(step, refusal);
        run::Context ctx{h.ctx.run, h.screen, h.drives, h.printer, ops};
        try {
          config::SaveSettings(ctx);
        } catch (...) {
        }
        ::_exit(0);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
      ASSERT_TRUE(WIFSTOPPED(status));
      ::kill(child, SIGKILL);
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      EXPECT_EQ(test::ReadFile(h.dir / "TRADEPAL.CFG"), kSavedBytes);
      EXPECT_EQ(fs::exists(h.dir / config::kNewSettingsFileName),
                unnamed_refused || step == Step::kClose || step == Step::kRename);

      EXPECT_FALSE(h.Run());  // the next start, to the title screen
      EXPECT_FALSE(fs::exists(h.dir / config::kNewSettingsFileName));
      EXPECT_EQ(h.ctx.run.settings.OwnerName, "Owner, The");
    }
  }
}

// Even root cannot create a file where a directory stands.
TEST(FailedSave, ForRealWhereTheNewFileCannotBeCreated) {
  test::Harness h;
  ScriptHomeFormSave(h);
  h.keys.Add("x");
  fs::create_directory(h.dir / config::kNewSettingsFileName);
  EXPECT_FALSE(h.Run());
  ExpectFailedSave(h, true);
  EXPECT_TRUE(fs::is_directory(h.dir / config::kNewSettingsFileName));  // not ours to remove
}

// A settings file kept elsewhere behind a symbolic link is replaced where it lives.
TEST(SettingsSave, WritesThroughASymbolicLink) {
  test::Harness h;
  test::WriteFile(h.dir / "elsewhere" / "tradepal.cfg", kSavedBytes);
  fs::create_symlink(h.dir / "elsewhere" / "tradepal.cfg", h.dir / "TRADEPAL.CFG");
  h.keys.Add({"3", "1", ui::keys::kEnter, ui::keys::kEnter, ui::keys::kEnter, "x"});
  EXPECT_FALSE(h.Run());
  EXPECT_TRUE(fs::is_symlink(h.dir / "TRADEPAL.CFG"));
  EXPECT_EQ(test::ReadFile(h.dir / "elsewhere" / "tradepal.cfg"),
            kSavedBytes.substr(0, kSavedBytes.find("an eighth")));
  EXPECT_FALSE(fs::exists(h.dir / "elsewhere" / config::kNewSettingsFileName));
}

// The new file takes the permissions of the one it replaces, as writing into it would keep them.
TEST(SettingsSave, KeepsThePermissionsOfTheOldFile) {
  for (const fs::perms perms : {fs::perms::owner_read | fs::perms::owner_write,
                                fs::perms::owner_read | fs::perms::owner_write |
                                    fs::perms::group_read | fs::perms::group_write}) {
    test::Harness h;
    test::WriteFile(h.dir / "TRADEPAL.CFG", kSavedBytes);
    fs::permissions(h.dir / "TRADEPAL.CFG", perms);
    h.keys.Add({"3", "1", ui::keys::kEnter, ui::keys::kEnter, ui::keys::kEnter, "x", "x"});
    EXPECT_FALSE(h.Run());
    EXPECT_EQ(test::ReadFile(h.dir / "TRADEPAL.CFG"),
              kSavedBytes.substr(0, kSavedBytes.find("an eighth")));
    EXPECT_EQ(fs::status(h.dir / "TRADEPAL.CFG").permissions(), perms);
  }
}

TEST(FirstRunFailure, EndsTheProgramWithAOneLineMessage) {
  // A directory named TRADEPAL.CFG: unreadable, and no file can be renamed over it.
  test::Harness real;
  fs::create_directory(real.dir / "TRADEPAL.CFG");
  try {
    real.Run();
    ADD_FAILURE() << "the first run went on";
  } catch (const FatalFailure& failure) {
    EXPECT_EQ(std::string(failure.what()).find('\n'), std::string::npos);
  }
  EXPECT_TRUE(fs::is_directory(real.dir / "TRADEPAL.CFG"));
  EXPECT_FALSE(fs::exists(real.dir / config::kNewSettingsFileName));

  test::Harness full;
  FailingFileOps ops(FailingFileOps::Step::kWrite);
  EXPECT_THROW(RunWith(full, ops), FatalFailure);
  EXPECT_FALSE(fs::exists(full.dir / "TRADEPAL.CFG"));
  EXPECT_FALSE(fs::exists(full.dir / config::kNewSettingsFileName));
}

// What a run came to, as a child's exit status.
enum Outcome { kOther = 0, kErrorDialog = 1, kFatal = 2 };

int OutcomeOf(test::Harness& h) {
  try {
    h.Run();
  } catch (const FatalFailure&) {
    return kFatal;
  }
  return h.screen.RowText(14, 19, 63) == "TRADEPAL Has Encountered A File Opening Error"
             ? kErrorDialog
             : kOther;
}

// As nobody, a save or a first run replaces TRADEPAL.CFG only where it could be written in
// place: otherwise the save's dialog or the first run's end, and the file as it was.
TEST(SettingsModes, ReplacedOnlyWhereItCouldBeWrittenInPlace) {
  const struct {
    const char* what;
    std::string bytes;  // TRADEPAL.CFG, nobody's
    mode_t mode;
    bool folder_writable;  // nobody's folder, or root's 0755 one
    bool save;             // the configuration menu's save, or the first run
    int outcome;
  } cases[] = {
      {"save over a writable file", kSavedBytes, 0644, true, true, kOther},
      {"save over a file of mode 0444", kSavedBytes, 0444, true, true, kErrorDialog},
      {"save over a file of mode 000", kSavedBytes, 0, true, true, kFatal},  // unreadable first
      {"save in a read-only folder", kSavedBytes, 0666, false, true, kErrorDialog},
      {"first run over a damaged file of mode 0444", "damaged\r\n", 0444, true, false, kFatal},
      {"first run in a read-only folder", "damaged\r\n", 0666, false, false, kFatal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::Harness h;
    if (c.save) {
      ScriptHomeFormSave(h);
    } else {
      test::WriteFile(h.dir / "TRADEPAL.CFG", c.bytes);
    }
    test::GiveToNobody(h.dir / "TRADEPAL.CFG");
    fs::permissions(h.dir / "TRADEPAL.CFG", static_cast<fs::perms>(c.mode));
    if (c.folder_writable) test::GiveToNobody(h.dir.path());
    fs::permissions(h.dir.path(), static_cast<fs::perms>(0755));
    const std::optional<int> outcome = test::RunAsNobody([&] { return OutcomeOf(h); });
    if (!outcome) GTEST_SKIP() << "needs root to run as nobody";
    EXPECT_EQ(*outcome, c.outcome);
    const std::string now = test::ReadFile(h.dir / "TRADEPAL.CFG");
    if (c.outcome == kOther) {
      EXPECT_EQ(now.substr(0, 11), "New Owner\r\n");
    } else {
      EXPECT_EQ(now, c.bytes);
      EXPECT_EQ(fs::status(h.dir / "TRADEPAL.CFG").permissions(), static_cast<fs::perms>(c.mode));
    }
    EXPECT_EQ(fs::status(h.dir / "TRADEPAL.CFG").permissions(), static_cast<fs::perms>(c.mode));
    EXPECT_FALSE(fs::exists(h.dir / config::kNewSettingsFileName));
  }
}

// A file that only root can read is written back readable and writable by its owner, so that
// the next load reads it: by a save, and by a first run over a damaged one.
TEST(SettingsModes, NewFileKeepsAtLeastTheOwnersReadAndWrite) {
  if (::geteuid() != 0) GTEST_SKIP() << "a file of mode 000 is read by root only";
  for (const bool save : {true, false}) {
    SCOPED_TRACE(save ? "save" : "first run");
    test::Harness h;
    if (save) {
      ScriptHomeFormSave(h);
    } else {
      test::WriteFile(h.dir / "TRADEPAL.CFG", "damaged\r\n");
    }
    fs::permissions(h.dir / "TRADEPAL.CFG", fs::perms::none);
    EXPECT_FALSE(h.Run());
    EXPECT_EQ(fs::status(h.dir / "TRADEPAL.CFG").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
  }
}

// What is not a regular file is never read nor replaced: the first run ends with its message
// and leaves it as it was. Nothing waits on a FIFO, nothing reads a device without end.
TEST(SettingsNotAFile, FirstRunEndsAndLeavesItAlone) {
  enum Kind { kLinkToZero, kFifo, kFolder, kLinkToFolder, kDanglingLink };
  for (const Kind kind : {kLinkToZero, kFifo, kFolder, kLinkToFolder, kDanglingLink}) {
    SCOPED_TRACE(kind);
    test::Harness h;
    const fs::path cfg = h.dir / "TRADEPAL.CFG";
    switch (kind) {
      case kLinkToZero:
        fs::create_symlink("/dev/zero", cfg);
        break;
      case kFifo:
        ASSERT_EQ(::mkfifo(cfg.c_str(), 0666), 0);
        break;
      case kFolder:
        fs::create_directory(cfg);
        break;
      case kLinkToFolder:
        fs::create_symlink(h.dir / "drives", cfg);
        break;
      case kDanglingLink:
        fs::create_symlink(h.dir / "elsewhere" / "tradepal.cfg", cfg);
        break;
    }
    const fs::file_status before = fs::symlink_status(cfg);
    try {
      h.Run();
      ADD_FAILURE() << "the first run went on";
    } catch (const FatalFailure& failure) {
      EXPECT_EQ(std::string(failure.what()).find('\n'), std::string::npos);
    }
    EXPECT_TRUE(ShowsGreeting(h.screen));
    EXPECT_EQ(fs::symlink_status(cfg).type(), before.type());
    EXPECT_FALSE(fs::exists(h.dir / "elsewhere"));
    EXPECT_FALSE(fs::exists(h.dir / config::kNewSettingsFileName));
  }
}

// The reasons a first run kept for the end of the run; a run that could not write the
// default file ends there.
std::vector<std::string> KeptReasons(test::Harness& h) {
  try {
    h.Run();
  } catch (const FatalFailure&) {
  }
  std::vector<std::string> reasons;
  for (const run::FailureEntry& entry : h.ctx.failures.Entries()) {
    EXPECT_EQ(entry.doing, "loading the settings");
    EXPECT_EQ(entry.dos_name, "TRADEPAL.CFG");
    reasons.push_back(entry.reason);
  }
  return reasons;
}

// No settings file is the first run's own case and no failure; a file that is there and
// cannot be read is one, with its reason.
TEST(SettingsLoad, KeepsTheReasonOnlyOfAFileThatIsThere) {
  test::Harness absent;
  EXPECT_EQ(KeptReasons(absent), std::vector<std::string>{});
  EXPECT_TRUE(ShowsGreeting(absent.screen));

  test::Harness damaged;
  test::WriteFile(damaged.dir / "TRADEPAL.CFG", "damaged\r\n");
  EXPECT_EQ(KeptReasons(damaged),
            std::vector<std::string>{"cannot read: it ends before its seventh line"});
  test::Harness endless;
  test::WriteFile(endless.dir / "TRADEPAL.CFG", std::string(1 << 20, 'x'));
  EXPECT_EQ(KeptReasons(endless),
            std::vector<std::string>{"cannot read: a line is longer than 64 KiB"});
  test::Harness fifo;
  ASSERT_EQ(::mkfifo((fifo.dir / "TRADEPAL.CFG").c_str(), 0666), 0);
  EXPECT_EQ(KeptReasons(fifo), std::vector<std::string>{"cannot open: not a regular file"});
  test::Harness dangling;
  fs::create_symlink(dangling.dir / "elsewhere", dangling.dir / "TRADEPAL.CFG");
  EXPECT_EQ(KeptReasons(dangling),
            std::vector<std::string>{"cannot open: No such file or directory"});

  test::Harness locked;  // nobody's own file of mode 000, in a folder nobody may enter
  test::WriteFile(locked.dir / "TRADEPAL.CFG", kDefaultBytes);
  test::GiveToNobody(locked.dir / "TRADEPAL.CFG");
  fs::permissions(locked.dir / "TRADEPAL.CFG", fs::perms::none);
  fs::permissions(locked.dir.path(), static_cast<fs::perms>(0755));
  const std::optional<int> kept = test::RunAsNobody([&] {
    return KeptReasons(locked) == std::vector<std::string>{"cannot open: Permission denied"} ? 0
                                                                                             : 1;
  });
  if (!kept) GTEST_SKIP() << "needs root to run as nobody";
  EXPECT_EQ(*kept, 0);
}

// Records whether the settings folder was flushed after the rename that replaced the file.
class FolderSyncWatch : public platform::FileOps {
 public:
  int Rename(const char* from, const char* to) override {
    renamed_ = true;
    return FileOps::Rename(from, to);
  }
  int Fsync(int fd) override {
    struct stat st {};
    if (renamed_ && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) folder_synced_ = true;
    return FileOps::Fsync(fd);
  }
  bool folder_synced() const { return folder_synced_; }

 private:
  bool renamed_ = false;
  bool folder_synced_ = false;
};

TEST(SettingsSave, FlushesTheFolderAfterTheRename) {
  for (const bool save : {true, false}) {
    SCOPED_TRACE(save ? "save" : "first run");
    test::Harness h;
    if (save) ScriptHomeFormSave(h);
    FolderSyncWatch ops;
    EXPECT_FALSE(RunWith(h, ops));
    EXPECT_TRUE(ops.folder_synced());
  }
}

}  // namespace
}  // namespace tp
