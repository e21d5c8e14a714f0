// SPDX-License-Identifier: MIT
#include "platform/KeyDecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tp {
namespace {

using platform::KeyDecoder;
using namespace std::chrono_literals;
namespace keys = ui::keys;

const KeyDecoder::Clock::time_point kStart{};

std::vector<std::string> Drain(KeyDecoder& d) {
  std::vector<std::string> out;
  for (ui::Key k = d.Next(); !k.empty(); k = d.Next()) out.push_back(ui::KeyName(k));
  return out;
}

// Bytes fed in one read, then time enough for any lone Esc to settle.
std::vector<std::string> Decode(std::string_view bytes, bool utf8 = true) {
  KeyDecoder d(utf8);
  d.Feed(bytes, kStart);
  d.Tick(kStart + 1s);
  return Drain(d);
}

std::vector<std::string> Names(std::initializer_list<ui::Key> ks) {
  std::vector<std::string> out;
  for (const auto& k : ks) out.push_back(ui::KeyName(k));
  return out;
}

struct Case {
  const char* what;
  std::string bytes;
  ui::Key key;
};

TEST(KeyDecoder, SequencesOfEveryTerminal) {
  const Case cases[] = {
      {"xterm F1", "\x1bOP", keys::kF1},
      {"rxvt/VTE F1", "\x1b[11~", keys::kF1},
      {"linux F1", "\x1b[[A", keys::kF1},
      {"linux F5", "\x1b[[E", keys::FunctionKey(5)},
      {"F4", "\x1bOS", keys::FunctionKey(4)},
      {"F5", "\x1b[15~", keys::FunctionKey(5)},
      {"F6", "\x1b[17~", keys::FunctionKey(6)},
      {"F10", "\x1b[21~", keys::FunctionKey(10)},
      {"F11", "\x1b[23~", keys::FunctionKey(11)},
      {"F12", "\x1b[24~", keys::FunctionKey(12)},
      {"xterm Home", "\x1b[H", keys::kHome},
      {"app Home", "\x1bOH", keys::kHome},
      {"tmux Home", "\x1b[1~", keys::kHome},
      {"rxvt Home", "\x1b[7~", keys::kHome},
      {"xterm End", "\x1b[F", keys::kEnd},
      {"app End", "\x1bOF", keys::kEnd},
      {"tmux End", "\x1b[4~", keys::kEnd},
      {"rxvt End", "\x1b[8~", keys::kEnd},
      {"Up", "\x1b[A", keys::kUp},
      {"app Up", "\x1bOA", keys::kUp},
      {"Down", "\x1b[B", keys::kDown},
      {"Right", "\x1b[C", keys::kRight},
      {"Left", "\x1b[D", keys::kLeft},
      {"Page Up", "\x1b[5~", keys::kPageUp},
      {"Page Down", "\x1b[6~", keys::kPageDown},
      {"Insert", "\x1b[2~", keys::kInsert},
      {"Delete", "\x1b[3~", keys::kDelete},
      {"unmodified with 1", "\x1b[1;1A", keys::kUp},
      {"keypad Enter", "\x1bOM", keys::kEnter},
      {"keypad 7", "\x1bOw", "7"},
      {"CR", "\r", keys::kEnter},
      {"LF", "\n", keys::kEnter},
      {"DEL", "\x7f", keys::kBackspace},
      {"^H", "\b", keys::kBackspace},
      {"Ctrl-C is a key", "\x03", "\x03"},
      {"Tab", "\t", keys::kTab},
      {"letter", "a", "a"},
      {"UTF-8 e acute", "\xc3\xa9", "\x82"},
      {"UTF-8 shade", "\xe2\x96\x92", "\xb1"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), Names({c.key})) << c.what;
}

TEST(KeyDecoder, UnknownAndModifiedSequencesAreSwallowedWhole) {
  const char* cases[] = {
      "\x1b[1;5A",      // Ctrl-Up
      "\x1b[1;2P",      // Shift-F1
      "\x1b[15;3~",     // Alt-F5
      "\x1bO5P",        // old modified F1
      "\x1bO1;2P",      // VTE's Shift-F1
      "\x1bO1;5S",      // VTE's Ctrl-F4
      "\x1b[2$",        // rxvt Shift-Insert
      "\x1b[11^",       // rxvt Ctrl-F1
      "\x1b[a",         // rxvt Shift-Up
      "\x1bOa",         // rxvt Ctrl-Up
      "\x1b[99~",       // unknown
      "\x1b[<0;10;5M",  // SGR mouse report
      "\x1b[I",         // focus in
      "\x1b[",          // Alt-[ (broken off by time)
      "\x1bO",          // Alt-O
      "\x1b[1;5",       // a sequence cut off
      "\x00",           // Ctrl-Space
      "\xe2\x98\xba",   // the smiley glyph of byte 1: not typed as a control key
      "\xe4\xb8\xad",   // a character code page 437 lacks
      "\xff",           // not UTF-8
  };
  for (const char* c : cases) {
    const std::string bytes = std::string(c).empty() ? std::string(1, '\0') : std::string(c);
    KeyDecoder d;
    d.Feed(bytes, kStart);
    d.Tick(kStart + 1s);
    d.Feed("z", kStart + 2s);
    EXPECT_EQ(Drain(d), Names({"z"})) << ui::KeyName(bytes);
  }
}

TEST(KeyDecoder, LongSequencesAndStringsGoWholeToTheirEnd) {
  const std::string digits(40, '1');
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"CSI with 40 digits", "\x1b[" + digits + "A"},
      {"CSI with 40 digits and fields", "\x1b[" + digits + ";" + digits + "~"},
      {"SS3 with 40 digits", "\x1bO" + digits + "P"},
      {"OSC ended by BEL", "\x1b]0;x\x07"},
      {"OSC ended by ST", "\x1b]2;a title\x1b\\"},
      {"DCS reply", "\x1bP1$r0m\x1b\\"},
      {"APC", "\x1b_abc\x1b\\"},
      {"PM", "\x1b^abc\x1b\\"},
      {"SOS", "\x1bXabc\x1b\\"},
      {"OSC of 100000 bytes", "\x1b]0;" + std::string(100000, 'x') + "\x07"},
      {"string holding controls", "\x1b]0;\r\n\x03\x7f\xc3\xa9\x07"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // In one read, and a byte a read while it keeps coming.
    KeyDecoder whole;
    whole.Feed(c.bytes + "z", kStart);
    EXPECT_EQ(Drain(whole), Names({"z"}));
    KeyDecoder bytewise;
    auto t = kStart;
    for (char b : c.bytes) {
      bytewise.Feed(std::string(1, b), t);
      bytewise.Tick(t += 1ms);
    }
    bytewise.Feed("z", t);
    EXPECT_EQ(Drain(bytewise), Names({"z"}));
  }
}

TEST(KeyDecoder, StringWithoutItsEndStopsAtTheNextSequenceOrWhenQuiet) {
  // Another sequence breaks an unended string off and counts.
  EXPECT_EQ(Decode("\x1b]0;x\x1b[A"), Names({keys::kUp}));
  // Input gone quiet ends it: what is typed later is keys (Alt-P, then keys).
  KeyDecoder d;
  d.Feed("\x1bP", kStart);
  ASSERT_TRUE(d.Deadline().has_value());
  d.Tick(*d.Deadline());
  EXPECT_FALSE(d.Deadline().has_value());
  d.Feed("12", kStart + 200ms);
  EXPECT_EQ(Drain(d), Names({"1", "2"}));
}

TEST(KeyDecoder, LoneEscWaitsForTheEscapeDelay) {
  KeyDecoder d;
  d.Feed("\x1b", kStart);
  d.Tick(kStart + 10ms);
  EXPECT_FALSE(d.HasKey());
  ASSERT_TRUE(d.Deadline().has_value());
  EXPECT_EQ(*d.Deadline(), kStart + KeyDecoder::kEscapeDelay);
  d.Tick(*d.Deadline());
  EXPECT_EQ(Drain(d), Names({keys::kEsc}));
  EXPECT_FALSE(d.Deadline().has_value());
}

TEST(KeyDecoder, EscPressedRepeatedlyWhileBusyIsEachAnEsc) {
  for (std::size_t n = 1; n <= 5; ++n) {
    EXPECT_EQ(Decode(std::string(n, '\x1b')), std::vector<std::string>(n, ui::KeyName(keys::kEsc)))
        << n;
  }
}

// Keys typed while the program was busy arrive in one read: an Esc among them is the Esc key
// unless a CSI, SS3 or string begins with it. Alt with a key arrives the same way, and so
// counts as Esc and that key.
TEST(KeyDecoder, EscArrivingWithTheKeysAfterItIsEscThenThoseKeys) {
  const struct {
    const char* what;
    std::string bytes;
    std::vector<std::string> keys;
  } cases[] = {
      {"Esc, then 4",
       "\x1b"
       "4",
       Names({keys::kEsc, "4"})},
      {"Alt-x", "\x1bx", Names({keys::kEsc, "x"})},
      {"Esc, then Enter", "\x1b\r", Names({keys::kEsc, keys::kEnter})},
      {"Esc, then Ctrl-C", "\x1b\x03", Names({keys::kEsc, "\x03"})},
      {"Esc, then e acute", "\x1b\xc3\xa9", Names({keys::kEsc, "\x82"})},
      {"Esc, then Up (rxvt's Alt-Up)", "\x1b\x1b[A", Names({keys::kEsc, keys::kUp})},
      {"Esc, then F1", "\x1b\x1bOP", Names({keys::kEsc, keys::kF1})},
      {"Esc, then a string", "\x1b\x1b]0;x\x07", Names({keys::kEsc})},
      {"Esc, then a modified key", "\x1b\x1b[1;5A", Names({keys::kEsc})},
      {"Esc between keys",
       "1\x1b"
       "2\x1b\x1b",
       Names({"1", keys::kEsc, "2", keys::kEsc, keys::kEsc})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Decode(c.bytes), c.keys) << c.what;
    // The Esc counts at once: it waits for nothing but the bytes that follow it.
    KeyDecoder d;
    d.Feed(c.bytes + "z", kStart);
    std::vector<std::string> expected = c.keys;
    expected.push_back("'z'");
    EXPECT_EQ(Drain(d), expected) << c.what;
  }
}

// A paste or a runaway script of ESC bytes, all within the escape delay: each is an Esc,
// decoded as it comes, and keys beyond what may wait are dropped.
TEST(KeyDecoder, FloodOfEscBytesIsBoundedEscKeys) {
  const std::string flood(100'000, '\x1b');
  for (const std::size_t read : {flood.size(), std::size_t{4096}, std::size_t{1}}) {
    SCOPED_TRACE(read);
    KeyDecoder d;
    for (std::size_t at = 0; at < flood.size(); at += read) {
      d.Feed(std::string_view(flood).substr(at, read), kStart);
    }
    d.Tick(kStart + 1s);
    std::size_t escs = 0;
    for (ui::Key k = d.Next(); k == keys::kEsc; k = d.Next()) ++escs;
    EXPECT_EQ(escs, KeyDecoder::kMostWaitingKeys);
    EXPECT_FALSE(d.HasKey());
    d.Feed("z", kStart + 2s);  // read keys make room again
    EXPECT_EQ(Drain(d), Names({"z"}));
  }
}

TEST(KeyDecoder, TakingThroughAKeyDropsTheKeysBeforeIt) {
  KeyDecoder d;
  d.Feed("ab\x1b", kStart);
  EXPECT_FALSE(d.TakeThrough(keys::kEsc));  // not yet a key
  d.Feed("c\x1b", kStart);
  d.Feed("d", kStart);
  EXPECT_TRUE(d.TakeThrough(keys::kEsc));
  EXPECT_EQ(Drain(d), Names({"c", keys::kEsc, "d"}));
  EXPECT_FALSE(d.TakeThrough(keys::kEsc));
}

TEST(KeyDecoder, EscFollowedLaterByAKeyIsTwoKeys) {
  KeyDecoder d;
  d.Feed("\x1b", kStart);
  d.Tick(kStart + 40ms);
  d.Feed("[", kStart + 500ms);
  EXPECT_EQ(Drain(d), Names({keys::kEsc, "["}));
}

TEST(KeyDecoder, SplitReadsJoin) {
  const std::string sequences[] = {"\x1bOP", "\x1b[11~", "\x1b[[A", "\x1b[1;5A", "\xc3\xa9"};
  for (const std::string& s : sequences) {
    for (std::size_t cut = 1; cut < s.size(); ++cut) {
      KeyDecoder d;
      d.Feed(s.substr(0, cut), kStart);
      d.Tick(kStart + 5ms);
      EXPECT_FALSE(d.HasKey()) << ui::KeyName(s) << " cut at " << cut;
      d.Feed(s.substr(cut), kStart + 10ms);
      d.Tick(kStart + 1s);
      d.Feed("z", kStart + 1s);
      const std::vector<std::string> got = Drain(d);
      ASSERT_FALSE(got.empty());
      EXPECT_EQ(got.back(), "'z'");
      EXPECT_LE(got.size(), 2u) << ui::KeyName(s) << " cut at " << cut;
    }
  }
  KeyDecoder d;
  d.Feed("\x1b[1", kStart);
  d.Feed("1~", kStart + 20ms);
  EXPECT_EQ(Drain(d), Names({keys::kF1}));
}

TEST(KeyDecoder, KeysTypedAheadStayInOrder) {
  EXPECT_EQ(Decode("1\x1bOP2\x1b[B\r\x1b"),
            Names({"1", keys::kF1, "2", keys::kDown, keys::kEnter, keys::kEsc}));
}

TEST(KeyDecoder, EscAtTheEndOfAReadTimesFromThatRead) {
  KeyDecoder d;
  d.Feed("ab\x1b", kStart + 100ms);
  ASSERT_TRUE(d.Deadline().has_value());
  EXPECT_EQ(*d.Deadline(), kStart + 100ms + KeyDecoder::kEscapeDelay);
  d.Feed("c", kStart + 120ms);  // Esc and c
  EXPECT_FALSE(d.Deadline().has_value());
  EXPECT_EQ(Drain(d), Names({"a", "b", keys::kEsc, "c"}));
  d.Feed("\x1b", kStart + 200ms);
  EXPECT_EQ(*d.Deadline(), kStart + 200ms + KeyDecoder::kEscapeDelay);
}

TEST(KeyDecoder, EightBitInputIsLatin1) {
  EXPECT_EQ(Decode("\xe9", false), Names({"\x82"}));
  EXPECT_EQ(Decode("\x9b"
                   "A",
                   false),
            Names({"A"}));
}

}  // namespace
}  // namespace tp
