// SPDX-License-Identifier: MIT
// Keys as the program reads them: a text that is empty when no key is waiting, one character
// for an ordinary key, and for an extended key the character 0 followed by its PC scan code.
#pragma once

#include <string>
#include <string_view>

namespace tp::ui {

using Key = std::string;

namespace keys {
inline Key Extended(char scan_code) {
  return Key{'\0', scan_code};
}
inline const Key kEnter{"\r"};
inline const Key kBackspace{"\b"};
inline const Key kEsc{"\x1b"};
inline const Key kTab{"\t"};
inline const Key kF1 = Extended(';');        // scan code 59
inline const Key kHome = Extended('G');      // 71
inline const Key kUp = Extended('H');        // 72
inline const Key kPageUp = Extended('I');    // 73
inline const Key kLeft = Extended('K');      // 75
inline const Key kRight = Extended('M');     // 77
inline const Key kEnd = Extended('O');       // 79
inline const Key kDown = Extended('P');      // 80
inline const Key kPageDown = Extended('Q');  // 81
inline const Key kInsert = Extended('R');    // 82
inline const Key kDelete = Extended('S');    // 83
// F2-F10 are scan codes 60-68, F11 and F12 are 133 and 134.
inline Key FunctionKey(int n) {
  const int code = n <= 10 ? 58 + n : 122 + n;
  return Extended(static_cast<char>(code));
}
}  // namespace keys

// A readable name for a key, for test failures and logs ("F1", "Esc", "'a'").
std::string KeyName(std::string_view key);

}  // namespace tp::ui
