// SPDX-License-Identifier: MIT
// The PC's colour pairs on a terminal: which colour mode a terminal gets and, in each mode,
// the colour pair, palette entries and attributes that show a cell's colours.
#pragma once

#include <optional>

#include "ui/Cell.h"

namespace tp::platform {

// k256: fixed palette entries nearest the PC colours; k16: the 16 ANSI colours; k8: 8 colours
// and 64 pairs, bright foregrounds in bold; kNone: a terminal without colours (reverse video).
enum class ColourMode { kNone, k8, k16, k256 };

// The mode for a terminal with this many colours and colour pairs.
ColourMode ChooseColourMode(int colours, int pairs);
// The mode that --colors N asks for (8, 16 or 256).
std::optional<ColourMode> ColourModeOf(int colours);

// How a cell's colours are shown: a colour pair and attributes.
struct CellStyle {
  short pair = 0;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  friend bool operator==(const CellStyle&, const CellStyle&) = default;
};
CellStyle StyleOf(ColourMode mode, ui::Colour colour);

// The pairs a mode defines, 1 to PairCount (pair 0 is the terminal's own and never defined).
int PairCount(ColourMode mode);
// The terminal palette entries (foreground, background) of a pair the mode defines.
struct PairColours {
  short fg = 0;
  short bg = 0;
  friend bool operator==(const PairColours&, const PairColours&) = default;
};
PairColours ColoursOfPair(ColourMode mode, short pair);

// The palette entry that shows PC colour 0-15 in a mode (the ANSI entry 0-7 in 8 colours).
short PaletteEntry(ColourMode mode, int pc_colour);

}  // namespace tp::platform
