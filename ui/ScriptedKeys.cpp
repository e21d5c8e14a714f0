// SPDX-License-Identifier: MIT
#include "ui/ScriptedKeys.h"

namespace tp::ui {

// Plays a queue of entries as keyboard input, in the order they were added. The building calls
// append to the queue and return the object, so they can be chained. Poll takes at most one key
// and is held up by a pause, while AwaitKey discards pauses and idle entries until a key is in
// front and leaves that key for the next Poll. Both run the actions they reach on the way.
ScriptedKeys& ScriptedKeys::Add(const Key& key) {
  entries_.push_back({Entry::kKey, key, 0, {}});
  return *this;
}

ScriptedKeys& ScriptedKeys::Add(std::initializer_list<Key> keys) {
  for (const Key& key : keys) Add(key);
  return *this;
}

ScriptedKeys& ScriptedKeys::Type(std::string_view text) {
  for (char ch : text) Add(Key(1, ch));
  return *this;
}

ScriptedKeys& ScriptedKeys::Pause() {
  entries_.push_back({Entry::kPause, {}, 0, {}});
  return *this;
}

ScriptedKeys& ScriptedKeys::Idle(int polls) {
  entries_.push_back({Entry::kIdle, {}, polls, {}});
  return *this;
}

ScriptedKeys& ScriptedKeys::Do(std::function<void()> action) {
  entries_.push_back({Entry::kAction, {}, 0, std::move(action)});
  return *this;
}

void ScriptedKeys::RunActions() {
  while (!entries_.empty() && entries_.front().kind == Entry::kAction) {
    // The action leaves the queue before it runs, so it can add entries or poll without being run
    // again.
    auto action = std::move(entries_.front().action);
    entries_.pop_front();
    action();
  }
}

Key ScriptedKeys::Poll() {
  ++polls_;
  RunActions();
  if (entries_.empty()) return {};
  Entry& front = entries_.front();
  switch (front.kind) {
    case Entry::kPause:
      return {};
    case Entry::kIdle:
      // Idle(1) gives one empty poll and is then gone; a count of 0 or less also costs one.
      if (--front.idle <= 0) entries_.pop_front();
      return {};
    case Entry::kKey:
    case Entry::kAction:
      break;
  }
  Key key = std::move(front.key);
  entries_.pop_front();
  return key;
}

void ScriptedKeys::AwaitKey() {
  for (;;) {
    RunActions();
    if (entries_.empty() || entries_.front().kind == Entry::kKey) break;
    if (entries_.front().kind == Entry::kIdle || entries_.front().kind == Entry::kPause) {
      entries_.pop_front();
    }
  }
  if (entries_.empty()) throw ScriptEnded();
}

}  // namespace tp::ui
