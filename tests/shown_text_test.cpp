// SPDX-License-Identifier: MIT
#include "platform/ShownText.h"

#include <gtest/gtest.h>

#include <string>

#include "ui/Cp437.h"

namespace tp {
namespace {

using platform::Shown;

TEST(ShownText, ControlsAndBrokenUtf8BecomeEscapes) {
  const std::string csi = "\x9b";           // a raw C1 control: CSI on an 8-bit terminal
  const std::string utf8_csi = "\xc2\x9b";  // the same as UTF-8
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"plain text, ~!", "plain text, ~!"},
      {"a\x1b]0;x\x07!\tc\r\n\x7f", "a\\x1b]0;x\\x07!\\x09c\\x0d\\x0a\\x7f"},
      {csi + "32m", "\\x9b32m"},
      {utf8_csi + "32m", "\\xc2\\x9b32m"},
      {"\xc2\x80\xc2\x9f\xc2\xa0", "\\xc2\\x80\\xc2\\x9f\xc2\xa0"},  // C1's ends; U+00A0 is kept
      {"caf\xc3\xa9 \xe2\x94\x80 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x94\x80 \xf0\x9f\x98\x80"},
      {"\xff\xfe", "\\xff\\xfe"},
      {"\xc3(", "\\xc3("},         // a lead byte without its continuation
      {"\xe2\x94", "\\xe2\\x94"},  // cut short at the end
      {"\x80", "\\x80"},           // a lone continuation byte
      {"\xc0\xbc\xe0\x80\xaf", "\\xc0\\xbc\\xe0\\x80\\xaf"},  // overlong forms
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},                    // a surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},           // past U+10FFFF
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Shown(c.text), c.shown) << c.shown;
  }
}

TEST(ShownText, Cp437TextShowsItsGlyphsAndNoControl) {
  EXPECT_EQ(Shown("C:\\\x8e\x81.TXT\x1b\x9b", true), "C:\\\xc3\x84\xc3\xbc.TXT\\x1b\xc2\xa2");
  // No byte 128-255 of code page 437 is a control, so each shows as its glyph.
  for (int byte = 128; byte < 256; ++byte) {
    std::string glyph;
    ui::AppendUtf8(glyph, ui::Cp437ToUnicode(static_cast<std::uint8_t>(byte)));
    EXPECT_EQ(Shown(std::string(1, static_cast<char>(byte)), true), glyph) << byte;
    EXPECT_EQ(Shown(glyph), glyph) << byte;
  }
}

}  // namespace
}  // namespace tp
