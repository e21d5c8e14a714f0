// SPDX-License-Identifier: MIT
// Text as a reader saw it on the screen: BBS files and FILE_ID.DIZ files are full of ANSI
// colour and cursor sequences ("ESC [1;33m"), which ANSI.SYS acted on and never showed.
#pragma once

#include <string>
#include <string_view>

namespace tp::catalogue_tool {

// The text without its escape sequences: a CSI (ESC [, its parameter and intermediate
// bytes, its final byte) and any other ESC with the byte after it. A CSI that a byte outside
// its ranges breaks (a line end) ends before that byte; an ESC at the end goes alone.
std::string WithoutEscapes(std::string_view text);

}  // namespace tp::catalogue_tool
