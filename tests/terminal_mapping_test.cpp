// SPDX-License-Identifier: MIT
// The pure pieces of the terminal backend: colours, glyphs and the command line.
#include <gtest/gtest.h>

#include <array>
#include <set>

#include "platform/CommandLine.h"
#include "platform/Glyphs.h"
#include "platform/TerminalColours.h"

namespace tp {
namespace {

using platform::ColourMode;

TEST(TerminalColours, ModeFollowsColoursAndPairs) {
  // Pairs count as much as colours. 16 foregrounds on 8 backgrounds need 128 pairs, so 256 colours
  // with 64 pairs falls back to k8, where 8 on 8 needs just 64.
  EXPECT_EQ(platform::ChooseColourMode(256, 65536), ColourMode::k256);
  EXPECT_EQ(platform::ChooseColourMode(256, 64), ColourMode::k8);
  EXPECT_EQ(platform::ChooseColourMode(16, 256), ColourMode::k16);
  EXPECT_EQ(platform::ChooseColourMode(8, 64), ColourMode::k8);
  EXPECT_EQ(platform::ChooseColourMode(-1, -1), ColourMode::kNone);
}

TEST(TerminalColours, PcOrderBecomesAnsiOrder) {
  // PC 1 is blue, 4 red, 6 brown; ANSI 4 is blue, 1 red, 3 yellow.
  EXPECT_EQ(platform::PaletteEntry(ColourMode::k16, 1), 4);
  // The two orders swap the red and blue bits: 4 (binary 100) becomes 1 (001), and 6 (110) becomes
  // 3 (011).
  EXPECT_EQ(platform::PaletteEntry(ColourMode::k16, 4), 1);
  EXPECT_EQ(platform::PaletteEntry(ColourMode::k16, 6), 3);
  // The brightness bit is kept apart from the swap: 14 is 8 + 6, 6 becomes 3, and 8 + 3 is 11.
  EXPECT_EQ(platform::PaletteEntry(ColourMode::k16, 14), 11);
  // With eight colours the brightness bit is dropped, 14 to 6 to 3; StyleOf gives it back as bold.
  EXPECT_EQ(platform::PaletteEntry(ColourMode::k8, 14), 3);
  // 256 colours: fixed entries, never the themable 0-15; brown stays brown (170,85,0 ~ 130).
  for (int c = 0; c < 16; ++c) EXPECT_GE(platform::PaletteEntry(ColourMode::k256, c), 16) << c;
  EXPECT_EQ(platform::PaletteEntry(ColourMode::k256, 6), 130);
}

// Checks the 256-colour table by exhaustion: for each PC colour the chosen entry is measured
// against all 240 fixed entries, so a changed table entry must still be a nearest one.
TEST(TerminalColours, TwoHundredFiftySixColoursAreTheFixedEntriesNearestThePc) {
  using Rgb = std::array<int, 3>;
  const Rgb pc[16] = {{0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
                      {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
                      {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
                      {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};
  // xterm's fixed entries: the 6 x 6 x 6 colour cube from 16, the grey ramp from 232.
  const auto entry = [](int e) -> Rgb {
    // The cube's steps are uneven, so the levels are listed. Entry 130 is 114 after the 16 is
    // taken off: 114 / 36 = 3, 19 % 6 = 1 and 114 % 6 = 0, which gives (175, 95, 0).
    constexpr int kLevel[6] = {0, 95, 135, 175, 215, 255};
    // The ramp runs from 8 at entry 232 to 238 at entry 255 and holds neither pure black nor pure
    // white; those come from the cube.
    if (e >= 232) return {8 + 10 * (e - 232), 8 + 10 * (e - 232), 8 + 10 * (e - 232)};
    e -= 16;
    return {kLevel[e / 36], kLevel[e / 6 % 6], kLevel[e % 6]};
  };
  const auto distance = [](const Rgb& a, const Rgb& b) {
    int d = 0;
    // The square root is left out, as it would not change which entry is nearest. Entry 130 lies
    // 25 + 100 + 0 = 125 from the PC's brown.
    for (std::size_t i = 0; i < 3; ++i) d += (a[i] - b[i]) * (a[i] - b[i]);
    return d;
  };
  for (int c = 0; c < 16; ++c) {
    const int chosen = platform::PaletteEntry(ColourMode::k256, c);
    // These two stop the test at once, because an entry below 16 would make entry() index its
    // levels with a negative number.
    ASSERT_GE(chosen, 16) << c;
    ASSERT_LE(chosen, 255) << c;
    for (int e = 16; e < 256; ++e) {
      // Less or equal, so that two entries equally near are both acceptable and the chosen one may
      // be compared with itself.
      EXPECT_LE(distance(entry(chosen), pc[c]), distance(entry(e), pc[c]))
          << "PC colour " << c << ": entry " << e << " is nearer than " << chosen;
    }
  }
}

TEST(TerminalColours, EveryColourPairHasItsOwnDefinedPair) {
  for (ColourMode mode : {ColourMode::k8, ColourMode::k16, ColourMode::k256}) {
    // A pair and the bold flag together make one look, so both form the key; the set starts empty
    // for each mode because pair numbers are reused between modes.
    std::set<std::tuple<short, bool>> seen;
    // Foregrounds go up to 31: the low four bits are the colour and 16 adds blinking.
    for (int fg = 0; fg < 32; ++fg) {
      for (int bg = 0; bg < 8; ++bg) {
        const ui::Colour colour{static_cast<std::uint8_t>(fg), static_cast<std::uint8_t>(bg)};
        const platform::CellStyle style = platform::StyleOf(mode, colour);
        EXPECT_EQ(style.blink, fg >= 16);
        // The bound is inclusive because pair 0 is not one of those the program defines.
        EXPECT_LE(style.pair, platform::PairCount(mode));
        // Foregrounds 16 to 31 show the colours of 0 to 15 with blink added, so they may share a
        // pair with their steady twins and are left out of the uniqueness check.
        if (fg < 16) {
          EXPECT_TRUE(seen.insert({style.pair, style.bold}).second) << fg << "," << bg;
        }
        if (style.pair == 0) {
          // Pair 0 is the terminal's own: only grey on black (8 colours) may use it.
          EXPECT_EQ(mode, ColourMode::k8);
          // Foreground 15 passes too, since 15 & 7 is 7; bold keeps it distinct from 7 in the set
          // above.
          EXPECT_EQ(fg & 7, 7);
          EXPECT_EQ(bg, 0);
          continue;
        }
        const platform::PairColours pair = platform::ColoursOfPair(mode, style.pair);
        // In k8 foreground 12 is looked up as 4 and gets bold for the remaining 8; the other modes
        // look up all four bits and never use bold.
        EXPECT_EQ(pair.fg, platform::PaletteEntry(mode, mode == ColourMode::k8 ? fg & 7 : fg & 15));
        EXPECT_EQ(pair.bg, platform::PaletteEntry(mode, bg));
        EXPECT_EQ(style.bold, mode == ColourMode::k8 && (fg & 8) != 0);
      }
    }
  }
}

TEST(Glyphs, NoByteIsEverAControlCode) {
  for (platform::GlyphSet set : {platform::GlyphSet::kUnicode, platform::GlyphSet::kAscii}) {
    for (int b = 0; b < 256; ++b) {
      const char32_t c = platform::GlyphOf(set, static_cast<std::uint8_t>(b));
      EXPECT_GE(c, U' ') << b;
      // These are DEL and the C1 controls, which a terminal could act on instead of showing; the
      // check above rules out the codes below the blank.
      EXPECT_FALSE(c >= 0x7F && c <= 0x9F) << b;
      if (set == platform::GlyphSet::kAscii) {
        EXPECT_LT(c, 0x7F) << b;
      }
    }
  }
}

TEST(Glyphs, UnicodeAndStandIns) {
  using platform::GlyphOf;
  using platform::GlyphSet;
  EXPECT_EQ(GlyphOf(GlyphSet::kUnicode, 0x00), U' ');
  // 0x1B is the escape code in ASCII and 0x9B a control code in Latin-1, so both must be
  // translated to their PC glyphs before they reach the terminal.
  EXPECT_EQ(GlyphOf(GlyphSet::kUnicode, 0x1B), U'\u2190');
  EXPECT_EQ(GlyphOf(GlyphSet::kUnicode, 0x9B), U'\u00A2');
  EXPECT_EQ(GlyphOf(GlyphSet::kUnicode, 0xB1), U'\u2592');
  EXPECT_EQ(GlyphOf(GlyphSet::kAscii, 0xC9), U'+');  // frame corner
  EXPECT_EQ(GlyphOf(GlyphSet::kAscii, 0xCD), U'-');
  EXPECT_EQ(GlyphOf(GlyphSet::kAscii, 0xBA), U'|');
  EXPECT_EQ(GlyphOf(GlyphSet::kAscii, 0xB1), U'#');  // shade
  EXPECT_EQ(GlyphOf(GlyphSet::kAscii, 'A'), U'A');
  EXPECT_EQ(platform::GlyphSetForCodeset("UTF-8"), GlyphSet::kUnicode);
  EXPECT_EQ(platform::GlyphSetForCodeset("utf8"), GlyphSet::kUnicode);
  EXPECT_EQ(platform::GlyphSetForCodeset("ISO-8859-1"), GlyphSet::kAscii);
  // This is the name glibc reports for the plain C locale.
  EXPECT_EQ(platform::GlyphSetForCodeset("ANSI_X3.4-1968"), GlyphSet::kAscii);
}

TEST(CommandLine, Options) {
  // Mixes "--name value" with "--name=value". In "--drive=A=/mnt/floppy" only the first equals
  // sign ends the option's name; the next one separates the drive from its path.
  const platform::CommandLine line = platform::ParseCommandLine({
      "--drive",
      "c=/srv/arc",
      "--drive=A=/mnt/floppy",
      "--drive",
      "c=/other",
      "--printer",
      "|lp -d office",
      "--colors=16",
      "--printer-encoding",
      "cp437",
      "--log=run.log",
      "-V",
      "--",
  });
  // Three --drive options leave two mounts: letters are stored in upper case, and the later c=
  // replaces the earlier one.
  EXPECT_EQ(line.mounts.size(), 2u);
  EXPECT_EQ(line.mounts.at('C'), "/other");
  EXPECT_EQ(line.mounts.at('A'), "/mnt/floppy");
  EXPECT_EQ(line.printer, "|lp -d office");
  EXPECT_EQ(line.colours, 16);
  EXPECT_EQ(line.printer_encoding, platform::PrinterEncoding::kCp437);
  EXPECT_EQ(line.log, "run.log");
  EXPECT_TRUE(line.version);
  EXPECT_FALSE(line.help);
  EXPECT_TRUE(platform::ParseCommandLine({"--help"}).help);
  EXPECT_TRUE(platform::ParseCommandLine({"-h"}).help);
  EXPECT_EQ(platform::ParseCommandLine({"--printer-encoding=utf-8"}).printer_encoding,
            platform::PrinterEncoding::kUtf8);
  // No --printer at all leaves the value unset; an empty one is rejected in the next test.
  EXPECT_FALSE(platform::ParseCommandLine({}).printer.has_value());
}

TEST(CommandLine, MalformedOptions) {
  // Covers missing and empty values, drive names that are not a single letter, values outside the
  // accepted set, a value given to a flag, and words that are no option, which "--" does not make
  // acceptable.
  const std::vector<std::vector<std::string>> bad = {
      {"--drive"},         {"--drive", "CC=/x"},
      {"--drive", "1=/x"}, {"--drive", "C="},
      {"--drive", "/x"},   {"--colors", "24"},
      {"--colors"},        {"--printer", ""},
      {"--frobnicate"},    {"-x"},
      {"stray"},           {"--help=yes"},
      {"--", "stray"},     {"--printer-encoding", "latin1"},
      {"--log"},           {"--log="},
  };
  for (const auto& args : bad) {
    EXPECT_THROW(platform::ParseCommandLine(args), platform::UsageError) << args[0];
  }
}

}  // namespace
}  // namespace tp
