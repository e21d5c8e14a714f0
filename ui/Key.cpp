// SPDX-License-Identifier: MIT
#include "ui/Key.h"

#include <cstdio>

namespace tp::ui {

// Names a key text for people to read. A two-character text starting with 0 is looked up by its
// scan code, and anything else is named from its first character.
std::string KeyName(std::string_view key) {
  if (key.empty()) return "(none)";
  // Without the cast, a byte above 127 would come out negative where char is signed.
  const auto first = static_cast<unsigned char>(key[0]);
  if (first == 0 && key.size() == 2) {
    const auto code = static_cast<unsigned char>(key[1]);
    switch (code) {
      case 71:
        return "Home";
      case 72:
        return "Up";
      case 73:
        return "PageUp";
      case 75:
        return "Left";
      case 77:
        return "Right";
      case 79:
        return "End";
      case 80:
        return "Down";
      case 81:
        return "PageDown";
      case 82:
        return "Insert";
      case 83:
        return "Delete";
      case 133:
        return "F11";
      case 134:
        return "F12";
      default:
        break;
    }
    // Codes 59 to 68 run in order, so 59 gives F1 and 68 gives F10.
    if (code >= 59 && code <= 68) return std::string("F").append(std::to_string(code - 58));
    return std::string("scan ").append(std::to_string(code));
  }
  if (first == 13) return "Enter";
  if (first == 27) return "Esc";
  if (first == 8) return "Backspace";
  if (first >= 32 && first < 127) return std::string{'\'', static_cast<char>(first), '\''};
  return std::string("code ").append(std::to_string(first));
}

}  // namespace tp::ui
