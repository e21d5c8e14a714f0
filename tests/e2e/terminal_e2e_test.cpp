// The built program in a pseudo-terminal, read back through a real terminal emulator.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>

#include <fstream>

#include "e2e/PtySession.h"
#include "platform/Glyphs.h"
#include "platform/TerminalColours.h"
#include "support/Harness.h"
#include "support/TempDir.h"
#include "ui/Cp437.h"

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
struct RunFolder {
  RunFolder() {
    Harness h;
    h.WriteDefaultSettings();
    std::filesystem::copy(h.dir.path(), dir.path(), std::filesystem::copy_options::recursive);
  }
  TempDir dir;
};

PtySession::Options In(const RunFolder& folder, std::string term = "xterm-256color") {
  PtySession::Options o;
  o.dir = folder.dir.path();
  o.term = std::move(term);
  return o;
}

void ExpectTitleScreen(const PtySession& pty, ColourMode mode) {
  const ui::Screen model = TitleScreenModel();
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
      const bool ok = got.text == std::u32string(1, ui::Cp437ToUnicode(want.ch)) && got.fg == fg &&
                      got.bg == bg && got.blink == style.blink && got.bold == style.bold;
      if (!ok) {
        ++wrong;
        ADD_FAILURE() << "cell " << r << "," << c << ": want '" << Utf8(ui::Cp437ToUnicode(want.ch))
                      << "' fg " << fg << " bg " << bg << " blink " << style.blink << ", got fg "
                      << got.fg << " bg " << got.bg << " blink " << got.blink << " bold "
                      << got.bold;
      }
    }
  }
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
  RunFolder folder;
  PtySession::Options o = In(folder, "xterm");
  o.args = {"--colors", "256"};
  PtySession pty(o);
  ASSERT_TRUE(pty.WaitForText("Ver 1.1 4/91"));
  pty.Settle();
  ExpectTitleScreen(pty, ColourMode::k256);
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

TEST(TerminalE2e, SignalsFromOutsideRestoreTheTerminalAndEnd) {
  // The ending signals end with their own status; a crash signal puts the terminal back too.
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV}) {
    RunFolder folder;
    PtySession pty(In(folder));
    ASSERT_TRUE(pty.WaitForText("Ver 1.1 4/91"));
    termios running{};
    ASSERT_EQ(::tcgetattr(pty.MasterFd(), &running), 0);
    EXPECT_EQ(running.c_lflag & ICANON, 0u);
    pty.Signal(sig);
    const auto status = pty.WaitExit();
    ASSERT_TRUE(status.has_value()) << sig;
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == sig) << sig;
    EXPECT_FALSE(pty.AltScreen()) << sig;
    termios after{};
    ASSERT_EQ(::tcgetattr(pty.MasterFd(), &after), 0);
    EXPECT_NE(after.c_lflag & ICANON, 0u) << sig;
    EXPECT_NE(after.c_lflag & ECHO, 0u) << sig;
  }
}

TEST(TerminalE2e, StopAndContinueRepaintTheScreen) {
  RunFolder folder;
  PtySession pty(In(folder));
  ASSERT_TRUE(pty.WaitForText("Ver 1.1 4/91"));
  pty.Signal(SIGTSTP);
  ASSERT_TRUE(pty.WaitUntil([&] { return !pty.AltScreen(); }));
  pty.Signal(SIGCONT);
  ASSERT_TRUE(pty.WaitUntil([&] { return pty.AltScreen(); }));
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
