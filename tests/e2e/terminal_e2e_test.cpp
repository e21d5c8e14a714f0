// SPDX-License-Identifier: MIT
// The built program in a pseudo-terminal, read back through a real terminal emulator.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "e2e/PtySession.h"
#include "platform/Glyphs.h"
#include "platform/TerminalColours.h"
#include "support/CatalogueBuilder.h"
#include "support/Harness.h"
#include "support/SwapRecords.h"
#include "support/TempDir.h"
#include "ui/Cp437.h"
#include "ui/Key.h"

namespace tp::test {
namespace {

using platform::ColourMode;

const char* const kHelpTitle = "TRADEPAL On-Line Help";

// The screen the program shows at its first key wait, drawn headless.
ui::Screen TitleScreenModel() {
  static Harness h;
  static bool drawn = false;
  if (!drawn) {
    h.WriteDefaultSettings();
    h.Run();
    drawn = true;
  }
  return h.screen;
}

std::string Utf8(char32_t c) {
  std::string out;
  ui::AppendUtf8(out, c);
  return out;
}

// A folder to run the program in: the default settings and an empty drives/ folder.
// Given settings bytes, TRADEPAL.CFG holds those instead.
struct RunFolder {
  RunFolder() : RunFolder(std::nullopt) {}
  explicit RunFolder(const std::optional<std::string>& settings) {
    Harness h;
    h.WriteDefaultSettings();
    std::filesystem::copy(h.dir.path(), dir.path(), std::filesystem::copy_options::recursive);
    if (settings) WriteFile(dir / "TRADEPAL.CFG", *settings);
  }
  TempDir dir;
};

// Settings whose values hold a clear-screen, title sequences, a lone CSI byte and bells.
const std::string kHostileSettings =
    "\x1b[2J\x1b]0;PWNED\x07\r\n"  // OwnerName
    "\x9b\r\n"                     // HomeDrive
    "\x07\x1b]2;OWNED\x07\x9b"
    "2J\r\n"    // HomePath
    "\x07\r\n"  // VisitorDrive
    "\x1b[2J\x9b"
    "2J\x1b]0;PWNED\x07\r\n"              // VisitorPath
    "?\r\n\\????????\\????????.???\r\n";  // AltDrive, AltPath

PtySession::Options In(const RunFolder& folder, std::string term = "xterm-256color") {
  PtySession::Options o;
  o.dir = folder.dir.path();
  o.term = std::move(term);
  return o;
}

// Every cell as the model screen has it: glyph, colours, blink and bold.
void ExpectScreen(const PtySession& pty, const ui::Screen& model, ColourMode mode,
                  platform::GlyphSet glyphs = platform::GlyphSet::kUnicode) {
  int wrong = 0;
  for (int r = 1; r <= ui::kRows && wrong < 5; ++r) {
    for (int c = 1; c <= ui::kColumns && wrong < 5; ++c) {
      const ui::Cell& want = model.At(r, c);
      const ShownCell got = pty.Cell(r, c);
      const platform::CellStyle style = platform::StyleOf(mode, want.colour);
      // Pair 0 (grey on black in 8 colours) arrives as explicit colours too: black is black.
      const int fg = platform::PaletteEntry(
          mode, mode == ColourMode::k8 ? want.colour.fg & 7 : want.colour.fg & 15);
      const int bg = platform::PaletteEntry(mode, want.colour.bg);
      const char32_t glyph = platform::GlyphOf(glyphs, want.ch);
      const bool ok = got.text == std::u32string(1, glyph) && got.fg == fg && got.bg == bg &&
                      got.blink == style.blink && got.bold == style.bold;
      if (!ok) {
        ++wrong;
        ADD_FAILURE() << "cell " << r << "," << c << ": want '" << Utf8(glyph) << "' fg " << fg
                      << " bg " << bg << " blink " << style.blink << ", got '"
                      << Utf8(got.text.empty() ? U' ' : got.text[0]) << "' fg " << got.fg << " bg "
                      << got.bg << " blink " << got.blink << " bold " << got.bold;
      }
    }
  }
}

void ExpectTitleScreen(const PtySession& pty, ColourMode mode,
                       platform::GlyphSet glyphs = platform::GlyphSet::kUnicode) {
  ExpectScreen(pty, TitleScreenModel(), mode, glyphs);
}

TEST(TerminalE2e, TitleScreenIn256Colours) {
  RunFolder folder;
  PtySession pty(In(folder));
  ASSERT_TRUE(pty.WaitForText("Ver 1.1 4/91"));
  pty.Settle();
  EXPECT_TRUE(pty.AltScreen());
  ExpectTitleScreen(pty, ColourMode::k256);
}

TEST(TerminalE2e, TitleScreenIn8Colours) {
  RunFolder folder;
  PtySession pty(In(folder, "xterm"));
  ASSERT_TRUE(pty.WaitForText("Ver 1.1 4/91"));
  pty.Settle();
  ExpectTitleScreen(pty, ColourMode::k8);
}

TEST(TerminalE2e, ColoursOptionOverridesTheDescription) {
  const struct {
    const char* term;
    const char* colours;
    ColourMode mode;
  } cases[] = {
      {"xterm", "256", ColourMode::k256},
      {"xterm", "16", ColourMode::k16},
      {"xterm-256color", "8", ColourMode::k8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.term) + " --colors " + c.colours);
    RunFolder folder;
    PtySession::Options o = In(folder, c.term);
    o.args = {"--colors", c.colours};
    PtySession pty(o);
    ASSERT_TRUE(pty.WaitForText("Ver 1.1 4/91"));
    pty.Settle();
    ExpectTitleScreen(pty, c.mode);
  }
}

TEST(TerminalE2e, LocaleChoosesUnicodeGlyphsOrAsciiStandIns) {
  // No locale, C or POSIX: UTF-8. An explicit locale: its own character set, even where this
  // system lacks it (the qq_QQ locales exist nowhere), so an 8-bit terminal gets no UTF-8.
  const struct {
    const char* lang;
    platform::GlyphSet glyphs;
  } cases[] = {
      {"", platform::GlyphSet::kUnicode},
      {"C", platform::GlyphSet::kUnicode},
      {"POSIX", platform::GlyphSet::kUnicode},
      {"C.UTF-8", platform::GlyphSet::kUnicode},
      {"qq_QQ.UTF-8", platform::GlyphSet::kUnicode},
      {"qq_QQ.ISO-8859-1", platform::GlyphSet::kAscii},
      {"qq_QQ", platform::GlyphSet::kAscii},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("LANG=") + c.lang);
    RunFolder folder;
    // tmux's description: with xterm's, curses repeats plain ASCII with REP, which this
    // libvterm misplaces at the right margin.
    PtySession::Options o = In(folder, "tmux-256color");
    o.lang = c.lang;
    PtySession pty(o);
    ASSERT_TRUE(pty.WaitForText("Ver 1.1 4/91"));
    pty.Settle();
    ExpectTitleScreen(pty, ColourMode::k256, c.glyphs);
  }
}

TEST(TerminalE2e, F1InEveryEncodingOpensTheHelpPage) {
  for (const char* f1 : {"\x1bOP", "\x1b[11~", "\x1b[[A"}) {
    RunFolder folder;
    PtySession pty(In(folder));
    ASSERT_TRUE(pty.WaitForText("Ver 1.1 4/91"));
    pty.Send(f1);
    EXPECT_TRUE(pty.WaitForText(kHelpTitle)) << ui::KeyName(f1 + 1);
    EXPECT_EQ(pty.Bells(), 0);
  }
}

TEST(TerminalE2e, EscAloneIsEscAndModifiedKeysAreSwallowed) {
  RunFolder folder;
  PtySession pty(In(folder));
  ASSERT_TRUE(pty.WaitForText("Ver 1.1 4/91"));
  pty.Settle();
  const std::string before = pty.ScreenText();
  // Ctrl-Up and Shift-F1: swallowed whole, so nothing beeps and nothing changes.
  pty.Send("\x1b[1;5A\x1b[1;2P");
  // Esc alone: the main menu beeps at it, once.
  pty.Send("\x1b");
  EXPECT_TRUE(pty.WaitUntil([&] { return pty.Bells() >= 1; }));
  pty.Settle();
  EXPECT_EQ(pty.Bells(), 1);
  EXPECT_EQ(pty.ScreenText(), before);
}

const char* const kMainMenu = "M A I N   M E N U";

// Esc typed during a comparison, and "4" 0.3 s later: both wait while the comparison runs and
// arrive in one read. Esc answers the final prompt, and "4" takes the swap-shop menu to the
// main menu.
TEST(TerminalE2e, EscAndAKeyTypedDuringALongComparisonAreBothKeys) {
  // 25,000 home names in descending order, each looked up from the start of a visitor
  // catalogue of zero records, all smaller than it: a walk of its whole length every time.
  RunFolder folder;
  CatalogueBuilder home;
  for (int n = 25'000; n >= 1; --n) home.Add("F" + std::to_string(100'000 + n), "DISK 1", 1);
  home.WriteTo(folder.dir / "drives/c/ARKIVAR/ARKIVAR.DTA");
  const auto visitor = folder.dir / "drives/a/ARKIVAR.DTA";
  WriteFile(visitor, "");
  std::filesystem::resize_file(visitor, std::uintmax_t{88} * 8'000);
  PtySession pty(In(folder));
  ASSERT_TRUE(pty.WaitForText("Ver 1.1 4/91"));
  pty.Send("2");
  ASSERT_TRUE(pty.WaitForText("S W A P - S H O P  M E N U"));
  pty.Send("2");
  ASSERT_TRUE(pty.WaitForText("Comparing Home File #"));
  pty.Send("\x1b");
  pty.Watch(std::chrono::milliseconds(300));
  ASSERT_EQ(pty.ScreenText().find("DONE!"), std::string::npos)
      << "the comparison ended before the second key";
  pty.Send("4");
  EXPECT_TRUE(pty.WaitForText(kMainMenu, std::chrono::seconds(45))) << pty.ScreenText();
  EXPECT_EQ(pty.Bells(), 0);
}

// Esc and "1" in one write on the list screen: Esc closes the list, "1" opens it again at
// record 1.
TEST(TerminalE2e, EscAndAKeyInOneWriteAreBothKeys) {
  RunFolder folder;
  std::vector<CatalogueEntry> entries;
  for (int i = 1; i <= 30; ++i) entries.push_back(Entry(NumberedName(i)));
  WriteFile(folder.dir / "HOME.SWP", SwapBytes(entries));
  PtySession pty(In(folder));
  ASSERT_TRUE(pty.WaitForText("Ver 1.1 4/91"));
  pty.Send("2");
  ASSERT_TRUE(pty.WaitForText("S W A P - S H O P  M E N U"));
  pty.Send("3");
  ASSERT_TRUE(pty.WaitForText("P R I N T - V I E W  M E N U"));
  pty.Send("1");
  ASSERT_TRUE(pty.WaitForText(NumberedName(1)));
  pty.Send("\x1b[6~");  // Page Down
  ASSERT_TRUE(pty.WaitForText(NumberedName(12)));
  pty.Settle();
  ASSERT_EQ(pty.ScreenText().find(NumberedName(1)), std::string::npos);
  pty.Send(
      "\x1b"
      "1");
  EXPECT_TRUE(pty.WaitForText(NumberedName(1))) << pty.ScreenText();
  pty.Settle();
  EXPECT_EQ(pty.Bells(), 0);
}

// 60,000 ESC bytes at the main menu, faster than the escape delay: Esc keys, as many as may
// wait (each beeps), and the program goes on.
TEST(TerminalE2e, FloodOfEscBytesAtTheMainMenu) {
  RunFolder folder;
  PtySession pty(In(folder));
  ASSERT_TRUE(pty.WaitForText("Ver 1.1 4/91"));
  pty.Settle();
  pty.Send(std::string(60'000, '\x1b'));
  ASSERT_TRUE(pty.WaitUntil([&] { return pty.Bells() >= 1; }));
  pty.Settle(std::chrono::milliseconds(500), std::chrono::seconds(30));
  pty.Send("5");
  ASSERT_TRUE(pty.WaitForText("Press Any Key To Exit To DOS")) << pty.ScreenText();
  pty.Send("x");
  const auto status = pty.WaitExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

TEST(TerminalE2e, LongSequencesAndTerminalStringsAreSwallowedWhole) {
  RunFolder folder;
  PtySession pty(In(folder));
  ASSERT_TRUE(pty.WaitForText("Ver 1.1 4/91"));
  pty.Settle();
  const std::string before = pty.ScreenText();
  // Digits and letters would be menu keys and beep; none of them may come through.
  pty.Send("\x1b[" + std::string(40, '1') + "A");
  pty.Send("\x1b]0;x\x07");
  pty.Send("\x1bP1$r0m\x1b\\");
  pty.Send("\x1b_" + std::string(5000, '2') + "\x1b\\");
  pty.Send("x");  // one beep, once all of it has been read
  EXPECT_TRUE(pty.WaitUntil([&] { return pty.Bells() >= 1; }));
  pty.Settle();
  EXPECT_EQ(pty.Bells(), 1);
  EXPECT_EQ(pty.ScreenText(), before);
}

TEST(TerminalE2e, FileBytesNeverReachTheTerminalAsControlCodes) {
  PtySession::Options o;
  o.program = TRADEPAL_PAINT;
  PtySession pty(o);
  ASSERT_TRUE(pty.WaitForText("READY"));
  pty.Settle();
  EXPECT_EQ(pty.Title(), "");
  EXPECT_EQ(pty.Bells(), 0);
  const std::string hostile =
      "\x1b[2J\x1b]0;PWNED\x07\x9b"
      "1;1H\x1b[31mX\x07\b\r\n\x1b"
      "c";
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      int byte = -1;  // the background '.'
      if (r >= 2 && r <= 9 && c >= 2 && c <= 33) byte = (r - 2) * 32 + (c - 2);
      if (r == 12 && c >= 2 && c < 2 + static_cast<int>(hostile.size())) {
        byte = static_cast<unsigned char>(hostile[static_cast<std::size_t>(c - 2)]);
      }
      if (r == 14 && c >= 2 && c <= 6) byte = "READY"[c - 2];
      const ShownCell got = pty.Cell(r, c);
      if (byte < 0) {
        EXPECT_EQ(got.text, U".") << r << "," << c;
        EXPECT_EQ(got.bg, platform::PaletteEntry(ColourMode::k256, 1)) << r << "," << c;
      } else {
        EXPECT_EQ(got.text, std::u32string(1, ui::Cp437ToUnicode(static_cast<std::uint8_t>(byte))))
            << "byte " << byte << " at " << r << "," << c;
        EXPECT_EQ(got.fg, platform::PaletteEntry(ColourMode::k256, 15)) << r << "," << c;
      }
    }
  }
  pty.Send("q");
  const auto status = pty.WaitExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

// The same keys headless: the screen at the last key wait and the beeps until then.
struct Model {
  explicit Model(const std::string& settings, std::initializer_list<ui::Key> keys) {
    WriteFile(h.dir / "TRADEPAL.CFG", settings);
    h.keys.Add(keys);
    h.Run();
  }
  Harness h;
};

TEST(TerminalE2e, SettingsValuesNeverReachTheTerminalAsControlCodes) {
  using ui::keys::kEnter;
  using ui::keys::kEsc;
  RunFolder folder(kHostileSettings);
  PtySession pty(In(folder));
  ASSERT_TRUE(pty.WaitForText("Ver 1.1 4/91"));
  // Esc alone beeps at the main menu: the program's own bell still rings, once.
  pty.Send("\x1b");
  ASSERT_TRUE(pty.WaitUntil([&] { return pty.Bells() >= 1; }));
  pty.Send("3");
  pty.Settle();
  pty.Send("1");  // the home form shows OwnerName, HomeDrive and HomePath
  ASSERT_TRUE(pty.WaitForText("Path\\Filename: - "));
  pty.Settle();
  {
    SCOPED_TRACE("home setup form");
    const Model model(kHostileSettings, {kEsc, "3", "1"});
    ExpectScreen(pty, model.h.screen, ColourMode::k256);
    EXPECT_EQ(pty.Bells(), model.h.speaker.beeps);
  }
  // Every field kept as it is, then the visitor form: VisitorDrive and VisitorPath.
  pty.Send("\r\r\rx");
  pty.Settle();
  pty.Send("2");
  ASSERT_TRUE(pty.WaitForText("Visitor Name: - "));
  pty.Settle();
  {
    SCOPED_TRACE("visitor setup form");
    const Model model(kHostileSettings, {kEsc, "3", "1", kEnter, kEnter, kEnter, "x", "2"});
    ExpectScreen(pty, model.h.screen, ColourMode::k256);
    EXPECT_EQ(pty.Bells(), model.h.speaker.beeps);
  }
  EXPECT_EQ(pty.Title(), "");
  EXPECT_TRUE(pty.AltScreen());
  EXPECT_EQ(pty.AltScreenEntries(), 1);
  EXPECT_EQ(ReadFile(folder.dir / "TRADEPAL.CFG"), kHostileSettings);  // saved back unchanged
}

// The terminal as the shell had it: the alternate screen left, line editing and echo back.
void ExpectTerminalGivenBack(const PtySession& pty) {
  EXPECT_FALSE(pty.AltScreen());
  termios after{};
  ASSERT_EQ(::tcgetattr(pty.MasterFd(), &after), 0);
  EXPECT_NE(after.c_lflag & ICANON, 0u);
  EXPECT_NE(after.c_lflag & ECHO, 0u);
  EXPECT_NE(after.c_iflag & ICRNL, 0u);
}

TEST(TerminalE2e, FirstRunThatCannotWriteTheSettingsEndsWithTheTerminalRestored) {
  // A folder standing where the new file is created, or where it is renamed to: even root
  // cannot write the default settings. A FIFO as the settings file is neither waited on nor
  // replaced.
  const struct {
    const char* blocked;
    std::filesystem::file_type type;
  } cases[] = {
      {"TRADEPAL.CFG.new", std::filesystem::file_type::directory},
      {"TRADEPAL.CFG", std::filesystem::file_type::directory},
      {"TRADEPAL.CFG", std::filesystem::file_type::fifo},
  };
  for (const auto& [blocked, type] : cases) {
    SCOPED_TRACE(blocked);
    TempDir dir;
    std::filesystem::create_directories(dir / "drives");
    if (type == std::filesystem::file_type::fifo) {
      ASSERT_EQ(::mkfifo((dir / blocked).c_str(), 0666), 0);
    } else {
      std::filesystem::create_directory(dir / blocked);
    }
    PtySession::Options o;
    o.dir = dir.path();
    o.program = "/bin/sh";  // standard error to a file of its own, apart from the screen
    o.args = {"-c", "exec \"$0\" --log run.log 2>stderr.txt", TRADEPAL_BINARY};
    PtySession pty(o);
    const auto status = pty.WaitExit();
    ASSERT_TRUE(status.has_value()) << "the start waits";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
    // The reason of the end, after the failed load of a settings file that is there: no file
    // at all is no failure.
    const std::string error = ReadFile(dir / "stderr.txt");
    const bool there = std::string(blocked) == "TRADEPAL.CFG";
    EXPECT_EQ(error.rfind("tradepal: loading the settings: TRADEPAL.CFG (", 0) == 0, there)
        << error;
    const std::size_t last = there ? error.find('\n') + 1 : 0;
    EXPECT_EQ(error.find("tradepal: cannot write the default settings file (", last), last)
        << error;
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), there ? 2 : 1) << error;
    EXPECT_EQ(error.back(), '\n');
    // The log has the same lines, the reason of the end too, each after its time.
    std::istringstream said(error), logged(ReadFile(dir / "run.log"));
    for (std::string line, entry; std::getline(said, line);) {
      ASSERT_TRUE(std::getline(logged, entry)) << line;
      EXPECT_EQ(entry.substr(std::min<std::size_t>(entry.size(), 25)), line) << entry;
    }
    EXPECT_EQ(logged.peek(), EOF);
    EXPECT_EQ(pty.AltScreenEntries(), 1);
    ExpectTerminalGivenBack(pty);
    EXPECT_EQ(std::filesystem::symlink_status(dir / blocked).type(), type);
    EXPECT_EQ(std::filesystem::exists(dir / "TRADEPAL.CFG.new"),
              std::string(blocked) == "TRADEPAL.CFG.new");  // no half-written file left
  }
}

TEST(TerminalE2e, FirstRunFailureShowsControlBytesOfItsPathAsEscapes) {
  // The reason names the folder; a folder name holding a terminal's title string must not
  // retitle the terminal the message is read on.
  TempDir top;
  const std::filesystem::path dir = top /
                                    "a\x1b]0;x\x07"
                                    "b";
  std::filesystem::create_directories(dir / "drives");
  std::filesystem::create_directory(dir / "TRADEPAL.CFG.new");
  PtySession::Options o;
  o.dir = dir;
  o.program = "/bin/sh";
  o.args = {"-c", "exec \"$0\" 2>stderr.txt", TRADEPAL_BINARY};
  PtySession pty(o);
  const auto status = pty.WaitExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
  const std::string error = ReadFile(dir / "stderr.txt");
  EXPECT_EQ(error.find('\x1b'), std::string::npos) << error;
  EXPECT_EQ(error.find('\x07'), std::string::npos) << error;
  EXPECT_NE(error.find("a\\x1b]0;x\\x07b"), std::string::npos) << error;
}

TEST(TerminalE2e, FirstRunLeavesNothingOnStandardError) {
  TempDir dir;
  std::filesystem::create_directories(dir / "drives");
  PtySession::Options o;
  o.dir = dir.path();
  o.program = "/bin/sh";
  o.args = {"-c", "exec \"$0\" 2>stderr.txt", TRADEPAL_BINARY};
  PtySession pty(o);
  ASSERT_TRUE(pty.WaitForText("Press Any Key")) << pty.ScreenText();  // the greeting's key
  pty.Send("x");
  ASSERT_TRUE(pty.WaitForText("M A I N   M E N U")) << pty.ScreenText();
  pty.Send("5");
  ASSERT_TRUE(pty.WaitForText("Press Any Key To Exit To DOS")) << pty.ScreenText();
  pty.Send("x");
  const auto status = pty.WaitExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  EXPECT_EQ(ReadFile(dir / "stderr.txt"), "");
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "TRADEPAL.CFG"));
}

TEST(TerminalE2e, SignalsFromOutsideRestoreTheTerminalAndEnd) {
  // The ending signals end with their own status; a crash signal puts the terminal back too.
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV}) {
    SCOPED_TRACE(sig);
    RunFolder folder;
    PtySession pty(In(folder));
    ASSERT_TRUE(pty.WaitForText("Ver 1.1 4/91"));
    termios running{};
    ASSERT_EQ(::tcgetattr(pty.MasterFd(), &running), 0);
    EXPECT_EQ(running.c_lflag & ICANON, 0u);
    pty.Signal(sig);
    const auto status = pty.WaitExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == sig);
    ExpectTerminalGivenBack(pty);
  }
}

// A catalogue record of that name, all else zeros.
std::string NamedRecord(const std::string& name) {
  return '\0' + name + std::string(87 - name.size(), '\0');
}

// Chooses Compare Collections from the title screen and waits until `started` holds.
void StartComparison(PtySession& pty, const std::function<bool()>& started) {
  ASSERT_TRUE(pty.WaitForText("Ver 1.1 4/91"));
  pty.Send("2");
  pty.Settle();
  pty.Send("2");
  ASSERT_TRUE(pty.WaitUntil(started)) << pty.ScreenText();
}

void ExpectEndedBy(PtySession& pty, int sig) {
  const auto status = pty.WaitExit();
  ASSERT_TRUE(status.has_value()) << "the signal was not acted on";
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == sig) << *status;
  ExpectTerminalGivenBack(pty);
}

TEST(TerminalE2e, EndingSignalsEndALongComparisonThatWritesNothing) {
  // Every home name is looked up from the start of a visitor catalogue of 2 GiB of zero
  // records (a sparse file), all smaller than it: a walk of 24 million records that finds
  // nothing and writes nothing to the screen, for each of them.
  RunFolder folder;
  std::string home;
  for (int n = 999; n >= 100; --n) home += NamedRecord("F" + std::to_string(n) + ".ZIP");
  WriteFile(folder.dir / "drives" / "c" / "ARKIVAR" / "ARKIVAR.DTA", home);
  const auto visitor = folder.dir / "drives" / "a" / "ARKIVAR.DTA";
  WriteFile(visitor, "");
  std::filesystem::resize_file(visitor, std::uintmax_t{2} << 30);
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    PtySession pty(In(folder));
    StartComparison(
        pty, [&] { return pty.ScreenText().find("Comparing Home File #") != std::string::npos; });
    pty.Signal(sig);
    ExpectEndedBy(pty, sig);
  }
}

TEST(TerminalE2e, AnEndingSignalDuringAComparisonLeavesNoSwapList) {
  // The home catalogue's first 10,000 names are missing at once from the visitor's, which
  // starts with "B": VISITOR.SWP fills. Then each of 900 names is looked up in vain through
  // 2 GiB of zero records (a sparse file) after that, and the signal comes meanwhile. A list
  // cut short there would be browsed and printed as whole by the next run.
  RunFolder folder;
  std::string home;
  for (int n = 10000; n < 20000; ++n) home += NamedRecord("A" + std::to_string(n) + ".ZIP");
  for (int n = 999; n >= 100; --n) home += NamedRecord("F" + std::to_string(n) + ".ZIP");
  WriteFile(folder.dir / "drives" / "c" / "ARKIVAR" / "ARKIVAR.DTA", home);
  const auto visitor = folder.dir / "drives" / "a" / "ARKIVAR.DTA";
  WriteFile(visitor, NamedRecord("B.ZIP"));
  std::filesystem::resize_file(visitor, std::uintmax_t{2} << 30);
  const auto visitor_list = folder.dir / "VISITOR.SWP";
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(sig);
    PtySession pty(In(folder));
    StartComparison(pty, [&] {
      std::error_code ec;
      return std::filesystem::file_size(visitor_list, ec) > 0 && !ec;
    });
    pty.Signal(sig);
    ExpectEndedBy(pty, sig);
    EXPECT_FALSE(std::filesystem::exists(visitor_list));
    EXPECT_FALSE(std::filesystem::exists(folder.dir / "HOME.SWP"));
  }
}

TEST(TerminalE2e, StopAndContinueRepaintTheScreen) {
  RunFolder folder;
  PtySession pty(In(folder));
  ASSERT_TRUE(pty.WaitForText("Ver 1.1 4/91"));
  pty.Settle();
  // The session's only process group is orphaned, so the kernel discards the stop itself and
  // the program carries on at once: what shows is the terminal given back, then taken again.
  pty.Signal(SIGTSTP);
  ASSERT_TRUE(pty.WaitUntil([&] { return pty.AltScreenExits() == 1 && pty.AltScreen(); }));
  pty.Settle();
  pty.Inject("\x1b[2J\x1b[1;1Hshell output");  // what a shell writes while it is stopped
  pty.Signal(SIGCONT);
  ASSERT_TRUE(pty.WaitForText("Ver 1.1 4/91"));
  pty.Settle();
  ExpectTitleScreen(pty, ColourMode::k256);
  pty.Send("\x1bOP");
  EXPECT_TRUE(pty.WaitForText(kHelpTitle));
}

TEST(TerminalE2e, ExitGivesTheTerminalBack) {
  RunFolder folder;
  PtySession pty(In(folder));
  ASSERT_TRUE(pty.WaitForText("Ver 1.1 4/91"));
  pty.Send("5");
  ASSERT_TRUE(pty.WaitForText("Press Any Key To Exit To DOS"));
  pty.Send("x");
  const auto status = pty.WaitExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_FALSE(pty.AltScreen());
}

TEST(TerminalE2e, ResizeFromSmallBringsTheScreenBack) {
  RunFolder folder;
  PtySession::Options o = In(folder);
  o.rows = 20;
  o.columns = 70;
  PtySession pty(o);
  ASSERT_TRUE(
      pty.WaitForText("TRADEPAL needs a terminal of at least 80 x 25; this one is 70 x 20"));
  // Narrower still: the notice is wrapped between words to the width.
  pty.Resize(12, 40);
  ASSERT_TRUE(pty.WaitForText("80 x 25; this one is 40 x 12"));
  EXPECT_EQ(pty.RowText(1), "TRADEPAL needs a terminal of at least   ");
  EXPECT_EQ(pty.RowText(2), "80 x 25; this one is 40 x 12            ");
  pty.Resize(25, 80);
  ASSERT_TRUE(pty.WaitForText("Ver 1.1 4/91"));
  pty.Settle();
  ExpectTitleScreen(pty, ColourMode::k256);
  // Larger than needed: the screen at the top-left, the rest black.
  pty.Resize(30, 100);
  pty.Settle();
  ExpectTitleScreen(pty, ColourMode::k256);
  for (int c = 81; c <= 100; ++c)
    EXPECT_EQ(pty.Cell(3, c).bg, platform::PaletteEntry(ColourMode::k256, 0));
  for (int c = 1; c <= 100; ++c)
    EXPECT_EQ(pty.Cell(28, c).bg, platform::PaletteEntry(ColourMode::k256, 0));
}

TEST(TerminalE2e, CtrlCZAndBackslashAreKeysThatBeepInAMenu) {
  RunFolder folder;
  PtySession pty(In(folder));
  ASSERT_TRUE(pty.WaitForText("Ver 1.1 4/91"));
  pty.Settle();
  pty.Send("\x03\x1a\x1c");
  EXPECT_TRUE(pty.WaitUntil([&] { return pty.Bells() >= 3; }));
  pty.Settle();
  EXPECT_EQ(pty.Bells(), 3);
  // Neither interrupted, suspended nor quit: still in the main menu.
  EXPECT_FALSE(pty.WaitExit(std::chrono::milliseconds(300)).has_value());
  EXPECT_NE(pty.ScreenText().find("Ver 1.1 4/91"), std::string::npos);
}

TEST(TerminalE2e, BadOptionLeavesTheTerminalAlone) {
  PtySession::Options o;
  o.args = {"--colors", "12"};
  PtySession pty(o);
  const auto status = pty.WaitExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 2);
  EXPECT_FALSE(pty.AltScreen());
  EXPECT_NE(pty.ScreenText().find("usage: tradepal"), std::string::npos);
}

}  // namespace
}  // namespace tp::test
