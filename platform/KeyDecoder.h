// SPDX-License-Identifier: MIT
// Terminal input bytes to the program's key texts. Pure: it is given bytes and the passing of
// time, so every sequence, split read and lone Esc can be tested without a terminal.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "ui/Key.h"

namespace tp::platform {

class KeyDecoder {
 public:
  using Clock = std::chrono::steady_clock;
  // How long an Esc waits for the rest of a sequence before it counts as the Esc key.
  static constexpr std::chrono::milliseconds kEscapeDelay{30};
  // At most this many decoded keys wait to be read; keys arriving while that many wait (a
  // flood of pasted or scripted input) are dropped.
  static constexpr std::size_t kMostWaitingKeys = 4096;

  // utf8_input: typed non-ASCII characters arrive as UTF-8 (otherwise as Latin-1 bytes).
  explicit KeyDecoder(bool utf8_input = true,
                      std::chrono::milliseconds escape_delay = kEscapeDelay);

  // What is being skipped as it arrives: the rest of a control sequence longer than any key,
  // up to its final byte, or an OSC, DCS, APC, PM or SOS string up to its BEL or ST.
  enum class Skip { kNothing, kSequenceTail, kString };

  // Takes bytes read from the terminal at time now. Complete keys are queued; an incomplete
  // sequence is kept for the bytes that follow. An ESC that begins no CSI, SS3 or string is
  // the Esc key at once, and the bytes after it count on their own (so Alt-x is Esc and x).
  void Feed(std::string_view bytes, Clock::time_point now);
  // Lets time pass: an incomplete sequence that no byte has extended for the escape delay ends
  // here. A lone Esc becomes the Esc key; anything else incomplete is swallowed whole. A
  // string or long sequence being skipped ends there too.
  void Tick(Clock::time_point now);

  // The next decoded key, or the empty text.
  ui::Key Next();
  bool HasKey() const { return !keys_.empty(); }
  // Drops the waiting keys up to and including the first `key`; false, and nothing dropped,
  // when no such key waits.
  bool TakeThrough(const ui::Key& key);
  // When Tick must be called next, if an incomplete sequence waits.
  std::optional<Clock::time_point> Deadline() const;

 private:
  void Decode();
  void Push(const ui::Key& key);

  bool utf8_input_;
  std::chrono::milliseconds escape_delay_;
  std::string pending_;
  Skip skip_ = Skip::kNothing;
  Clock::time_point last_input_{};  // when the last bytes came
  std::deque<ui::Key> keys_;
};

}  // namespace tp::platform
