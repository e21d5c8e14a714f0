// SPDX-License-Identifier: MIT
#include "platform/TerminalColours.h"

#include <array>

namespace tp::platform {
namespace {

// ANSI order (black, red, green, yellow, blue, magenta, cyan, white) of PC colours 0-7.
constexpr std::array<short, 8> kAnsiOfPc = {0, 4, 2, 6, 1, 5, 3, 7};

// The xterm-256 entries nearest the PC palette (colour cube 16-231, grey ramp 232-255).
// Entries 0-15 are left alone: they follow the user's theme, where brown comes out yellow.
constexpr std::array<short, 16> k256OfPc = {
    16,   // black      0,0,0
    19,   // blue       0,0,170
    34,   // green      0,170,0
    37,   // cyan       0,170,170
    124,  // red        170,0,0
    127,  // magenta    170,0,170
    130,  // brown      170,85,0
    248,  // light grey 170,170,170
    240,  // dark grey  85,85,85
    63,   // light blue 85,85,255
    83,   // light green
    87,   // light cyan
    203,  // light red
    207,  // light magenta
    227,  // yellow
    231,  // white
};

// In 8 colours the 64 pairs are foreground * 8 + background, except that grey on black is
// pair 0 (the terminal's own pair, which cannot be defined) and black on black takes its place.
constexpr int kGreyOnBlack = 7 * 8;

short EightPair(int fg, int bg) {
  const int index = fg * 8 + bg;
  if (index == kGreyOnBlack) return 0;
  if (index == 0) return static_cast<short>(kGreyOnBlack);
  return static_cast<short>(index);
}

}  // namespace

ColourMode ChooseColourMode(int colours, int pairs) {
  if (colours >= 256 && pairs >= 129) return ColourMode::k256;
  if (colours >= 16 && pairs >= 129) return ColourMode::k16;
  if (colours >= 8 && pairs >= 64) return ColourMode::k8;
  return ColourMode::kNone;
}

std::optional<ColourMode> ColourModeOf(int colours) {
  switch (colours) {
    case 8:
      return ColourMode::k8;
    case 16:
      return ColourMode::k16;
    case 256:
      return ColourMode::k256;
    default:
      return std::nullopt;
  }
}

short PaletteEntry(ColourMode mode, int pc_colour) {
  const int c = pc_colour & 15;
  switch (mode) {
    case ColourMode::k256:
      return k256OfPc[static_cast<std::size_t>(c)];
    case ColourMode::k16:
      return static_cast<short>(kAnsiOfPc[static_cast<std::size_t>(c & 7)] + (c & 8));
    case ColourMode::k8:
    case ColourMode::kNone:
      break;
  }
  return kAnsiOfPc[static_cast<std::size_t>(c & 7)];
}

CellStyle StyleOf(ColourMode mode, ui::Colour colour) {
  const int fg = colour.fg & 15;
  const int bg = colour.bg & 7;
  CellStyle style;
  style.blink = colour.fg >= 16;
  switch (mode) {
    case ColourMode::k256:
    case ColourMode::k16:
      style.pair = static_cast<short>(1 + fg * 8 + bg);
      break;
    case ColourMode::k8:
      style.pair = EightPair(fg & 7, bg);
      style.bold = fg >= 8;
      break;
    case ColourMode::kNone:
      style.bold = fg >= 8;
      style.reverse = bg != 0;
      break;
  }
  return style;
}

int PairCount(ColourMode mode) {
  switch (mode) {
    case ColourMode::k256:
    case ColourMode::k16:
      return 128;
    case ColourMode::k8:
      return 63;
    case ColourMode::kNone:
      break;
  }
  return 0;
}

PairColours ColoursOfPair(ColourMode mode, short pair) {
  if (mode == ColourMode::k8) {
    const int index = pair == kGreyOnBlack ? 0 : pair;
    return {PaletteEntry(mode, index / 8), PaletteEntry(mode, index % 8)};
  }
  const int index = pair - 1;
  return {PaletteEntry(mode, index / 8), PaletteEntry(mode, index % 8)};
}

}  // namespace tp::platform
