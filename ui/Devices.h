// SPDX-License-Identifier: MIT
// The machine's edge as the screen service sees it: where keys come from, where beeps go,
// and who mirrors the cells to a real display. Each has a real implementation (the terminal
// backend) and a headless one (scripted keys, a beep counter, no display).
#pragma once

#include "ui/Key.h"

namespace tp::ui {

class Screen;

class KeySource {
 public:
  virtual ~KeySource() = default;
  // The next waiting key, or the empty text when none is waiting. Never waits.
  virtual Key Poll() = 0;
  // Sleeps (in the kernel, using no CPU) until a key is waiting; consumes nothing.
  virtual void AwaitKey() = 0;
};

class Speaker {
 public:
  virtual ~Speaker() = default;
  // Sounds one beep; returns at once. Beeps sound in the order asked for.
  virtual void Beep() = 0;
};

// Mirrors the screen's cells to a real display. The screen calls Present before every key
// read when cells changed, and during long runs whenever FrameDue says a frame is due.
class Presenter {
 public:
  virtual ~Presenter() = default;
  virtual void Present(const Screen& screen) = 0;
  // True when the next frame of a long run without key reads should be shown now.
  virtual bool FrameDue() = 0;
};

}  // namespace tp::ui
