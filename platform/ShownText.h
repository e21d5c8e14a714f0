// SPDX-License-Identifier: MIT
// The one rule for text that the two programs write to a terminal or a log (standard error,
// the --log file): every control character becomes an escape, so that no file name, option,
// setting or message of another program can move the cursor, change colours, retitle the
// terminal or fake a line of its own. That holds for 8-bit terminals too, which take the raw
// bytes 0x80-0x9F for controls, and for UTF-8 ones, which take U+0080-U+009F.
#pragma once

#include <string>
#include <string_view>

namespace tp::platform {

// The text with C0 controls, DEL, C1 controls (raw or UTF-8 encoded) and bytes that are not
// part of well-formed UTF-8 written as \xHH; every other character unchanged. With cp437,
// the text is a DOS name or a setting: bytes 128-255 are code page 437's characters and
// become their UTF-8 form (none of them is a control).
std::string Shown(std::string_view text, bool cp437 = false);

}  // namespace tp::platform
