#include "ui/ScriptedKeys.h"

namespace tp::ui {

ScriptedKeys& ScriptedKeys::Add(const Key& key) {
  entries_.push_back({Entry::kKey, key});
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
  entries_.push_back({Entry::kPause, {}});
  return *this;
}

ScriptedKeys& ScriptedKeys::Idle(int polls) {
  entries_.push_back({Entry::kIdle, {}, polls});
  return *this;
}

Key ScriptedKeys::Poll() {
  ++polls_;
  if (entries_.empty()) return {};
  Entry& front = entries_.front();
  switch (front.kind) {
    case Entry::kPause:
      return {};
    case Entry::kIdle:
      if (--front.idle <= 0) entries_.pop_front();
      return {};
    case Entry::kKey:
      break;
  }
  Key key = std::move(front.key);
  entries_.pop_front();
  return key;
}

void ScriptedKeys::AwaitKey() {
  while (!entries_.empty() && entries_.front().kind != Entry::kKey) entries_.pop_front();
  if (entries_.empty()) throw ScriptEnded();
}

}  // namespace tp::ui
