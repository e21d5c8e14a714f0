// SPDX-License-Identifier: MIT
#include "platform/terminal/SignalWatch.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace tp::platform::terminal {
namespace {

volatile std::sig_atomic_t g_ending = 0;
volatile std::sig_atomic_t g_resize = 0;
volatile std::sig_atomic_t g_suspend = 0;
volatile std::sig_atomic_t g_continue = 0;
// Set before a byte goes into the wake pipe, so that Drain reads the pipe only then: it is
// asked thousands of times a second during a long run.
volatile std::sig_atomic_t g_woken = 0;
int g_wake[2] = {-1, -1};

// The crash reset: filled once the terminal is set up, read only by the crash handler.
constexpr std::size_t kResetCapacity = 256;
char g_reset[kResetCapacity];
std::size_t g_reset_length = 0;
termios g_modes{};
std::atomic<bool> g_reset_armed{false};

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};

void Wake() {
  g_woken = 1;
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_wake[1], &byte, 1);
  errno = saved;
}

extern "C" void OnEnding(int sig) {
  if (g_ending == 0) g_ending = sig;
  Wake();
}
extern "C" void OnResize(int) {
  g_resize = 1;
  Wake();
}
extern "C" void OnSuspend(int) {
  g_suspend = 1;
  Wake();
}
extern "C" void OnContinue(int) {
  g_continue = 1;
  Wake();
}

extern "C" void OnCrash(int sig) {
  if (g_reset_armed.load()) {
    std::size_t done = 0;
    while (done < g_reset_length) {
      const ssize_t n = ::write(STDOUT_FILENO, g_reset + done, g_reset_length - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_modes);
  }
  // The handler was reset on entry (SA_RESETHAND): the signal now takes its default course.
  ::raise(sig);
}

void Handle(int sig, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  ::sigaction(sig, &action, nullptr);
}

bool Take(volatile std::sig_atomic_t& flag) {
  if (flag == 0) return false;
  flag = 0;
  return true;
}

}  // namespace

void SignalWatch::Install() {
  if (g_wake[0] < 0) {
    if (::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) std::abort();
  }
  for (int sig : kEndingSignals) Handle(sig, OnEnding, SA_RESTART);
  Handle(SIGWINCH, OnResize, SA_RESTART);
  Handle(SIGTSTP, OnSuspend, SA_RESTART);
  Handle(SIGCONT, OnContinue, SA_RESTART);
  for (int sig : kCrashSignals) Handle(sig, OnCrash, static_cast<int>(SA_RESETHAND | SA_NODEFER));
}

int SignalWatch::WakeFd() {
  return g_wake[0];
}

void SignalWatch::Drain() {
  if (g_woken == 0) return;
  g_woken = 0;
  char buffer[64];
  while (::read(g_wake[0], buffer, sizeof buffer) > 0) {
  }
}

int SignalWatch::TakeEnding() {
  const int sig = g_ending;
  g_ending = 0;
  return sig;
}
bool SignalWatch::TakeResize() {
  return Take(g_resize);
}
bool SignalWatch::TakeSuspend() {
  return Take(g_suspend);
}
bool SignalWatch::TakeContinue() {
  return Take(g_continue);
}

void SignalWatch::SetCrashReset(std::string reset_bytes, const termios& modes) {
  g_reset_armed = false;
  g_reset_length = std::min(reset_bytes.size(), kResetCapacity);
  std::memcpy(g_reset, reset_bytes.data(), g_reset_length);
  g_modes = modes;
  g_reset_armed = true;
}

void SignalWatch::ClearCrashReset() {
  g_reset_armed = false;
}

void SignalWatch::StopHere() {
  Handle(SIGTSTP, SIG_DFL, 0);
  ::raise(SIGTSTP);
  Handle(SIGTSTP, OnSuspend, SA_RESTART);
  g_continue = 0;  // the continue that ended this stop is handled by the caller
}

void SignalWatch::EndWith(int sig) {
  Handle(sig, SIG_DFL, 0);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
  std::_Exit(128 + sig);
}

}  // namespace tp::platform::terminal
