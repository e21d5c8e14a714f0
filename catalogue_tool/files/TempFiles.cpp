// SPDX-License-Identifier: MIT
#include "catalogue_tool/files/TempFiles.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <system_error>

#include "catalogue_tool/ToolError.h"

namespace tp::catalogue_tool {

namespace fs = std::filesystem;

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// A slot's state: free, being filled, or holding a file's or a folder's name.
enum : int { kFree, kFilling, kFile, kFolder };

struct Slot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX];
};

Slot g_slots[64];
static_assert(std::atomic<int>::is_always_lock_free);

// Runs in the signal's handler: the files first, then the folders, inner ones before outer.
void RemoveKept() {
  for (Slot& slot : g_slots) {
    if (slot.state.load() == kFile) ::unlink(slot.path);
  }
  for (int pass = 0; pass < 4; ++pass) {
    for (Slot& slot : g_slots) {
      if (slot.state.load() == kFolder) ::rmdir(slot.path);
    }
  }
}

extern "C" void OnEndingSignal(int signal_number) {
  RemoveKept();
  // The handler was reset on entry: once it returns, the signal ends the tool as it would have.
  ::raise(signal_number);
}

// Why no file could be made in folder, from errno: "No such file or directory" said of a folder
// that stands there (a file system such as /proc) would send the user looking for it.
std::string NoFileReason(const fs::path& folder) {
  const int error = errno;
  if (error != ENOENT) return std::strerror(error);
  std::error_code ec;
  return fs::is_directory(folder, ec) ? "the folder takes no new files" : "no such folder";
}

}  // namespace

RemovedOnSignal::RemovedOnSignal(const fs::path& path, bool folder) {
  const std::string& name = path.native();
  if (name.size() >= PATH_MAX) return;
  for (int i = 0; i < static_cast<int>(std::size(g_slots)); ++i) {
    Slot& slot = g_slots[i];
    int expected = kFree;
    if (!slot.state.compare_exchange_strong(expected, kFilling)) continue;
    std::memcpy(slot.path, name.c_str(), name.size() + 1);
    slot.state.store(folder ? kFolder : kFile);
    slot_ = i;
    return;
  }
}

RemovedOnSignal::~RemovedOnSignal() {
  if (slot_ >= 0) g_slots[slot_].state.store(kFree);
}

void RemoveTemporariesOnSignal() {
  for (const int signal_number : kEndingSignals) {
    struct sigaction old {};
    if (::sigaction(signal_number, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    action.sa_flags = static_cast<int>(SA_RESETHAND);
    sigemptyset(&action.sa_mask);
    ::sigaction(signal_number, &action, nullptr);
  }
}

HeldSignals::HeldSignals() {
  sigset_t held;
  sigemptyset(&held);
  for (const int signal_number : kEndingSignals) sigaddset(&held, signal_number);
  ::sigprocmask(SIG_BLOCK, &held, &old_);
}

HeldSignals::~HeldSignals() {
  ::sigprocmask(SIG_SETMASK, &old_, nullptr);
}

fs::path TemporaryParent(const std::string& option) {
  if (!option.empty()) return option;
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir != nullptr && *tmpdir != '\0') return tmpdir;
  return "/tmp";
}

int AnonymousFile(const fs::path& parent) {
  // Unnamed from the start where the file system allows it; else named for a moment.
  int fd = ::open(parent.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) {
    std::string name = (parent / "tradepal-run.XXXXXX").string();
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(name.c_str());
  }
  if (fd < 0)
    throw ToolError("cannot make a temporary file in " + parent.string() + ": " +
                    NoFileReason(parent));
  return fd;
}

TempFolder::TempFolder(const fs::path& parent) {
  std::string name = (parent / "tradepal-catalogue.XXXXXX").string();
  if (::mkdtemp(name.data()) == nullptr) {
    throw ToolError("cannot make a temporary folder in " + parent.string() + ": " +
                    NoFileReason(parent));
  }
  path_ = name;
  Track(path_, /*folder=*/true);
}

void TempFolder::Track(const fs::path& path, bool folder) {
  removed_on_signal_.emplace_back(path, folder);
}

TempFolder::~TempFolder() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

}  // namespace tp::catalogue_tool
