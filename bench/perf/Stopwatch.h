// SPDX-License-Identifier: MIT
// Elapsed and CPU time of this process, for timing one operation from the inside.
#pragma once

#include <time.h>

#include <chrono>

namespace tp::bench {

inline double CpuSeconds() {
  timespec ts{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

inline double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class Stopwatch {
 public:
  double ElapsedSeconds() const { return WallSeconds() - wall_; }
  double CpuSecondsUsed() const { return CpuSeconds() - cpu_; }

 private:
  double wall_ = WallSeconds();
  double cpu_ = CpuSeconds();
};

}  // namespace tp::bench
