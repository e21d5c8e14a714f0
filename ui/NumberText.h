// Plain number text: a number written without a format is a blank (a minus sign when
// negative), its decimal digits in full, and a blank. 4294967296 is never an exponent.
#pragma once

#include <cstdint>
#include <string>

namespace tp::ui {

std::string PlainNumberText(std::int64_t value);
// A real: whole values as above; a fraction with as many decimals as it needs, at most six.
std::string PlainNumberText(double value);

}  // namespace tp::ui
