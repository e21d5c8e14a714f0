// SPDX-License-Identifier: MIT
#include "platform/KeyDecoder.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ui/Cp437.h"

namespace tp::platform {
namespace {

namespace keys = ui::keys;

using Skip = KeyDecoder::Skip;

// What the bytes at the front of the buffer are: a key, something swallowed whole, or the
// beginning of something that needs more bytes. A swallow may leave the rest of a sequence
// to be skipped as it arrives, however long it is.
struct Parsed {
  enum Kind { kKey, kSwallow, kNeedMore } kind;
  std::size_t length = 0;
  ui::Key key;
  Skip then = Skip::kNothing;
};

Parsed KeyOf(std::size_t length, ui::Key key) {
  return {Parsed::kKey, length, std::move(key)};
}
Parsed Swallow(std::size_t length, Skip then = Skip::kNothing) {
  return {Parsed::kSwallow, length, {}, then};
}
const Parsed kNeedMore{Parsed::kNeedMore, 0, {}};

// At most this much of a sequence is kept while it waits for its final byte; the rest of a
// longer one is skipped up to its final byte, never kept and never delivered.
constexpr std::size_t kLongestSequence = 32;

// The second byte of ESC ] (OSC), ESC P (DCS), ESC _ (APC), ESC ^ (PM) and ESC X (SOS): a
// string up to its terminator follows.
bool IsStringIntroducer(std::uint8_t c) {
  return c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X';
}

std::uint8_t At(std::string_view s, std::size_t i) {
  return static_cast<std::uint8_t>(s[i]);
}

ui::Key TildeKey(int n) {
  switch (n) {
    case 1:
    case 7:
      return keys::kHome;
    case 2:
      return keys::kInsert;
    case 3:
      return keys::kDelete;
    case 4:
    case 8:
      return keys::kEnd;
    case 5:
      return keys::kPageUp;
    case 6:
      return keys::kPageDown;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return keys::FunctionKey(n - 10);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return keys::FunctionKey(n - 11);
    case 23:
      return keys::FunctionKey(11);
    case 24:
      return keys::FunctionKey(12);
    default:
      return {};
  }
}

ui::Key CursorKey(std::uint8_t final_byte) {
  switch (final_byte) {
    case 'A':
      return keys::kUp;
    case 'B':
      return keys::kDown;
    case 'C':
      return keys::kRight;
    case 'D':
      return keys::kLeft;
    case 'H':
      return keys::kHome;
    case 'F':
      return keys::kEnd;
    default:
      return {};
  }
}

// ESC [ ... : xterm, VTE, konsole, tmux, screen, rxvt and the linux console.
Parsed ParseCsi(std::string_view s) {
  if (s.size() < 3) return kNeedMore;
  if (s[2] == '[') {  // linux console F1-F5: ESC [ [ A .. E
    if (s.size() < 4) return kNeedMore;
    const std::uint8_t c = At(s, 3);
    if (c >= 'A' && c <= 'E') return KeyOf(4, keys::FunctionKey(c - 'A' + 1));
    return Swallow(c >= 0x20 && c < 0x7F ? 4 : 3);
  }
  std::size_t i = 2;
  std::string params;
  bool plain_params = true;  // digits and ';' only
  bool intermediates = false;
  for (;; ++i) {
    if (i >= s.size()) return kNeedMore;
    const std::uint8_t c = At(s, i);
    if (c == '$') break;  // rxvt's shifted editing and function keys end with '$'
    if (c >= 0x30 && c <= 0x3F) {
      if (intermediates) plain_params = false;
      if ((c < '0' || c > '9') && c != ';') plain_params = false;
      params += static_cast<char>(c);
    } else if (c >= 0x20 && c <= 0x2F) {
      intermediates = true;
    } else if (c >= 0x40 && c <= 0x7E) {
      break;
    } else {
      return Swallow(i);  // broken off by a control byte: drop what came before it
    }
    if (i + 1 >= kLongestSequence) return Swallow(i + 1, Skip::kSequenceTail);
  }
  const std::size_t length = i + 1;
  const std::uint8_t final_byte = At(s, i);
  if (!plain_params || intermediates) return Swallow(length);

  std::vector<std::string> fields(1);
  for (char c : params) {
    if (c == ';') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  // A second field other than 1 is a modifier (Shift, Alt, Ctrl): such keys are swallowed.
  if (fields.size() > 2 || (fields.size() == 2 && !fields[1].empty() && fields[1] != "1")) {
    return Swallow(length);
  }
  ui::Key key;
  if (final_byte == '~') {
    if (!fields[0].empty() && fields[0].size() <= 3) key = TildeKey(std::stoi(fields[0]));
  } else if (fields[0].empty() || fields[0] == "1") {
    key = CursorKey(final_byte);
  }
  if (key.empty()) return Swallow(length);
  return KeyOf(length, key);
}

// ESC O x: the function keys F1-F4, the cursor keys in application mode and the keypad.
Parsed ParseSs3(std::string_view s) {
  std::size_t i = 2;
  // A modifier (ESC O 5 P, or VTE's ESC O 1 ; 2 P): swallowed with its key.
  while (i < s.size() && ((At(s, i) >= '0' && At(s, i) <= '9') || At(s, i) == ';')) ++i;
  if (i >= kLongestSequence) return Swallow(i, Skip::kSequenceTail);
  if (i >= s.size()) return kNeedMore;
  const std::uint8_t c = At(s, i);
  if (c < 0x40 || c > 0x7E) return Swallow(i);
  const std::size_t length = i + 1;
  if (i > 2) return Swallow(length);
  ui::Key key;
  switch (c) {
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      key = keys::FunctionKey(c - 'P' + 1);
      break;
    case 'M':
      key = keys::kEnter;
      break;
    case 'j':
      key = "*";
      break;
    case 'k':
      key = "+";
      break;
    case 'l':
      key = ",";
      break;
    case 'm':
      key = "-";
      break;
    case 'n':
      key = ".";
      break;
    case 'o':
      key = "/";
      break;
    case 'X':
      key = "=";
      break;
    default:
      if (c >= 'p' && c <= 'y') {
        key = std::string(1, static_cast<char>('0' + (c - 'p')));
      } else {
        key = CursorKey(c);
      }
  }
  if (key.empty()) return Swallow(length);
  return KeyOf(length, key);
}

// The length of the UTF-8 sequence that begins with lead, or 0 for a byte that begins none.
std::size_t Utf8Length(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// A typed character that is not ASCII: its code-page-437 byte where it has one. Glyphs of
// bytes 0-127 (the symbols of the control codes) would act as control keys, so they are dropped.
Parsed CharacterKey(std::size_t length, char32_t c) {
  const auto b = ui::UnicodeToCp437(c);
  if (!b || *b < 0x80) return Swallow(length);
  return KeyOf(length, std::string(1, static_cast<char>(*b)));
}

Parsed ParseUtf8(std::string_view s) {
  const std::size_t n = Utf8Length(At(s, 0));
  if (n == 0) return Swallow(1);
  for (std::size_t i = 1; i < n; ++i) {
    if (i >= s.size()) return kNeedMore;
    if ((At(s, i) & 0xC0) != 0x80) return Swallow(i);
  }
  char32_t c = At(s, 0) & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) c = (c << 6) | (At(s, i) & 0x3F);
  // Overlong and out-of-range forms are not characters.
  if ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
      (c >= 0xD800 && c <= 0xDFFF)) {
    return Swallow(n);
  }
  return CharacterKey(n, c);
}

// ESC followed by something: a sequence that a terminal sends for a key (CSI, SS3) or one of
// its strings. Anything else is the Esc key, and what follows counts on its own: an Esc typed
// ahead with other keys, and Alt with a key, which the terminal sends as ESC and that key.
Parsed ParseEscape(std::string_view s) {
  if (s.size() < 2) return kNeedMore;
  const std::uint8_t c = At(s, 1);
  if (c == '[') return ParseCsi(s);
  if (c == 'O') return ParseSs3(s);
  if (IsStringIntroducer(c)) return Swallow(2, Skip::kString);
  return KeyOf(1, keys::kEsc);
}

// How many bytes at the front of s belong to the rest of a sequence being skipped; skip
// becomes kNothing once its end is among them. need_more: s ends on an ESC that may begin
// the string terminator ESC \.
std::size_t SkipBytes(std::string_view s, Skip& skip, bool& need_more) {
  need_more = false;
  std::size_t i = 0;
  while (i < s.size() && skip != Skip::kNothing) {
    const std::uint8_t c = At(s, i);
    if (skip == Skip::kSequenceTail) {
      if (c >= 0x20 && c <= 0x3F) {
        ++i;  // parameters and intermediates
        continue;
      }
      // The final byte ends it; any other byte breaks it off and counts on its own.
      if (c >= 0x40 && c <= 0x7E) ++i;
      skip = Skip::kNothing;
    } else if (c == 0x07) {
      ++i;  // BEL ends a string
      skip = Skip::kNothing;
    } else if (c == 0x1B) {
      if (i + 1 >= s.size()) {
        need_more = true;
        break;
      }
      // ST (ESC \) ends a string; any other ESC breaks it off and begins something new.
      if (s[i + 1] == '\\') i += 2;
      skip = Skip::kNothing;
    } else {
      ++i;
    }
  }
  return i;
}

Parsed Parse(std::string_view s, bool utf8_input) {
  const std::uint8_t b = At(s, 0);
  if (b == 0x1B) return ParseEscape(s);
  if (b == 0x7F || b == 0x08) return KeyOf(1, keys::kBackspace);
  if (b == 0x0D || b == 0x0A) return KeyOf(1, keys::kEnter);
  if (b == 0x00) return Swallow(1);  // a lone 0 would read as the start of an extended key
  if (b < 0x80) return KeyOf(1, std::string(1, static_cast<char>(b)));
  if (utf8_input) return ParseUtf8(s);
  return CharacterKey(1, b);  // an 8-bit terminal: Latin-1
}

}  // namespace

KeyDecoder::KeyDecoder(bool utf8_input, std::chrono::milliseconds escape_delay)
    : utf8_input_(utf8_input), escape_delay_(escape_delay) {}

void KeyDecoder::Feed(std::string_view bytes, Clock::time_point now) {
  if (bytes.empty()) return;
  last_input_ = now;
  pending_.append(bytes);
  Decode();
}

void KeyDecoder::Decode() {
  std::size_t pos = 0;
  while (pos < pending_.size()) {
    const std::string_view rest = std::string_view(pending_).substr(pos);
    if (skip_ != Skip::kNothing) {
      bool need_more = false;
      pos += SkipBytes(rest, skip_, need_more);
      if (need_more) break;
      continue;
    }
    const Parsed parsed = Parse(rest, utf8_input_);
    if (parsed.kind == Parsed::kNeedMore) break;
    if (parsed.kind == Parsed::kKey) Push(parsed.key);
    skip_ = parsed.then;
    pos += parsed.length;
  }
  pending_.erase(0, pos);
}

void KeyDecoder::Tick(Clock::time_point now) {
  // Whatever is incomplete is over once no byte came for the escape delay: a sequence that
  // keeps coming, however slowly, is waited for. A string or long sequence whose end never
  // came ends there too, so that what is typed afterwards is keys again.
  if (now - last_input_ < escape_delay_) return;
  skip_ = Skip::kNothing;
  // Only an Esc on its own is a key; any other fragment goes whole.
  if (pending_ == keys::kEsc) Push(keys::kEsc);
  pending_.clear();
}

void KeyDecoder::Push(const ui::Key& key) {
  if (keys_.size() < kMostWaitingKeys) keys_.push_back(key);
}

bool KeyDecoder::TakeThrough(const ui::Key& key) {
  const auto found = std::find(keys_.begin(), keys_.end(), key);
  if (found == keys_.end()) return false;
  keys_.erase(keys_.begin(), found + 1);
  return true;
}

ui::Key KeyDecoder::Next() {
  if (keys_.empty()) return {};
  ui::Key key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

std::optional<KeyDecoder::Clock::time_point> KeyDecoder::Deadline() const {
  if (pending_.empty() && skip_ == Skip::kNothing) return std::nullopt;
  return last_input_ + escape_delay_;
}

}  // namespace tp::platform
