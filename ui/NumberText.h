// SPDX-License-Identifier: MIT
// Plain number text: a number written without a format is a blank (a minus sign when
// negative), its decimal digits in full, and a blank. 4294967296 is never an exponent.
#pragma once

#include <cstdint>
#include <string>

namespace tp::ui {

std::string PlainNumberText(std::int64_t value);

// A whole number of bytes as megabytes (10^6 bytes) in the format "####.##": rounded to two
// decimals, a half up, right-aligned in seven characters ("   0.05"). From 9999.995 on the
// value does not fit: "%" and the value with two decimals ("%12345.68").
std::string MegabyteFigure(std::uint64_t bytes);

}  // namespace tp::ui
