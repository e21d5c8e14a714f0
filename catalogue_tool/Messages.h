// SPDX-License-Identifier: MIT
// The tool's lines on standard error: "tradepal-catalogue: " and the message, with every
// control character in it (a file name may hold any byte) shown as an escape, by the rule the
// program's own lines follow (platform/ShownText.h).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/ShownText.h"

namespace tp::catalogue_tool {

inline constexpr std::string_view kProgram = "tradepal-catalogue";

// The text with C0 and C1 controls, DEL and bytes that are not UTF-8 written as \xHH; other
// characters unchanged.
using platform::Shown;

// "1 file", "1,234 files": the count (thousands grouped) and the word for one or for more.
std::string Counted(std::int64_t count, std::string_view one, std::string_view more);

// Writes one line: the program's name, the shown message and a line end.
void Note(std::ostream& err, std::string_view message);

}  // namespace tp::catalogue_tool
