// SPDX-License-Identifier: MIT
// Headless devices: keys from a script and a speaker that counts, for tests and benchmarks.
#pragma once

#include <deque>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/Devices.h"

namespace tp::ui {

// Thrown when the program waits for a key and the script has none left: it ends a headless run.
struct ScriptEnded : std::runtime_error {
  ScriptEnded() : std::runtime_error("the key script has ended") {}
};

// Keys typed ahead, in order. A pause in the script makes Poll report "no key waiting" until
// the program waits for a key, so keys meant for a prompt are not taken by a loop that polls
// before it. Idle(n) makes the next n polls report no key (a key arriving late).
class ScriptedKeys final : public KeySource {
 public:
  ScriptedKeys() = default;
  ScriptedKeys(std::initializer_list<Key> keys) { Add(keys); }

  ScriptedKeys& Add(const Key& key);
  ScriptedKeys& Add(std::initializer_list<Key> keys);
  // Every character of the text as an ordinary key.
  ScriptedKeys& Type(std::string_view text);
  ScriptedKeys& Pause();
  ScriptedKeys& Idle(int polls);
  // Runs an action when the script reaches this point (a file changed between two keys).
  ScriptedKeys& Do(std::function<void()> action);

  Key Poll() override;
  void AwaitKey() override;

  bool Exhausted() const { return entries_.empty(); }
  int Polls() const { return polls_; }

 private:
  struct Entry {
    enum Kind { kKey, kPause, kIdle, kAction } kind;
    Key key;
    int idle = 0;
    std::function<void()> action;
  };
  void RunActions();
  std::deque<Entry> entries_;
  int polls_ = 0;
};

class CountingSpeaker final : public Speaker {
 public:
  void Beep() override { ++beeps; }
  int beeps = 0;
};

}  // namespace tp::ui
