// SPDX-License-Identifier: MIT
#include "support/ToolProcess.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "support/TempDir.h"

namespace tp::test {
namespace {

namespace fs = std::filesystem;

// Follows the shell's convention: exit 3 gives 3, an end by SIGKILL (9) gives 137.
int StatusOf(int wait_status) {
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

}  // namespace

ToolProcess::ToolProcess(const fs::path& dir, const std::vector<std::string>& args,
                         const fs::path& input)
    : dir_(dir) {
  // Only the parent gets past this constructor: the child goes into ExecTool, which never returns.
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    const rlimit no_core{0, 0};  // a quit signal ends it without a core file
    ::setrlimit(RLIMIT_CORE, &no_core);
    ExecTool(dir, ::open(input.c_str(), O_RDONLY),
             ::open((dir / ".stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
             ::open((dir / ".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), args);
  }
}

void ExecTool(const fs::path& dir, int in, int out, int err, const std::vector<std::string>& args) {
  // _exit skips the exit handlers and stream buffers the child copied from the test program, which
  // would otherwise run or be written twice.
  if (in < 0 || out < 0 || err < 0 || ::chdir(dir.c_str()) != 0) ::_exit(127);
  ::dup2(in, 0);
  ::dup2(out, 1);
  ::dup2(err, 2);
  std::vector<char*> argv{const_cast<char*>(TRADEPAL_CATALOGUE_BINARY)};
  // The pointers lead into args, which must stay unchanged until execv; the null pointer after
  // them ends the list.
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

ToolProcess::~ToolProcess() {
  // A reaped process must not be signalled, since the system may have given its number to another
  // one.
  if (ended_) return;
  ::kill(pid_, SIGKILL);
  Wait();
}

bool ToolProcess::AnyOpen(const std::function<bool(int, const std::string&)>& found) const {
  std::error_code ec;
  // With ec, a process that is already gone gives an empty listing and so false, not an exception.
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid_) + "/fd", ec)) {
    std::error_code link_ec;
    const fs::path target = fs::read_symlink(entry.path(), link_ec);
    // A descriptor can be closed between the listing and this read; it is passed over.
    if (link_ec) continue;
    const int fd = std::stoi(entry.path().filename().string());
    if (found(fd, target.string())) return true;
  }
  return false;
}

// Polls in short steps: look, stop, look again. The second look is needed because the process runs
// on between the first one and the signal.
bool ToolProcess::StopWhen(const std::function<bool(int, const std::string&)>& found) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!ended_ && std::chrono::steady_clock::now() < deadline) {
    int wait_status = 0;
    if (::waitpid(pid_, &wait_status, WNOHANG) == pid_) {
      // An end can be collected only once, so the status is kept here for Wait and the destructor.
      ended_ = true;
      status_ = StatusOf(wait_status);
      return false;
    }
    if (AnyOpen(found)) {
      ::kill(pid_, SIGSTOP);
      // WUNTRACED makes waitpid return for a stop as well as an end, so the process stands still
      // before the next look.
      if (::waitpid(pid_, &wait_status, WUNTRACED) != pid_) return false;
      if (!WIFSTOPPED(wait_status)) {
        ended_ = true;
        status_ = StatusOf(wait_status);
        return false;
      }
      stopped_ = true;
      // True leaves the process stopped, for the test to act on it; Signal continues it. Otherwise
      // it is set running and polled again.
      if (AnyOpen(found)) return true;
      ::kill(pid_, SIGCONT);
      stopped_ = false;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  return false;
}

void ToolProcess::Signal(int signal_number) {
  ::kill(pid_, signal_number);
  // The signal is sent before SIGCONT, so it is already pending when the process wakes and no
  // further work slips in between.
  if (stopped_) ::kill(pid_, SIGCONT);
  stopped_ = false;
}

// Reaps the process once and remembers the status, so later calls return at once. An interrupted
// wait is repeated; any other failure gives -1.
int ToolProcess::Wait() {
  while (!ended_) {
    int wait_status = 0;
    const pid_t got = ::waitpid(pid_, &wait_status, 0);
    if (got < 0 && errno == EINTR) continue;
    ended_ = true;
    status_ = got == pid_ ? StatusOf(wait_status) : -1;
  }
  return status_;
}

std::optional<int> ToolProcess::WaitAtMost(std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ended_ && std::chrono::steady_clock::now() < deadline) {
    int wait_status = 0;
    if (::waitpid(pid_, &wait_status, WNOHANG) == pid_) {
      ended_ = true;
      status_ = StatusOf(wait_status);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  if (ended_) return status_;
  ::kill(pid_, SIGKILL);
  // Reaps the killed process so that no zombie stays; the caller gets none, although status_ now
  // holds how it ended.
  Wait();
  return std::nullopt;
}

std::string ToolProcess::Err() const {
  return ReadFile(dir_ / ".stderr");
}

std::uint64_t FileOffset(pid_t pid, int fd) {
  std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + std::to_string(fd));
  std::string key;
  std::uint64_t value = 0;
  // Reads the file as pairs of a word and a number, such as "pos:" and 4096, until the offset
  // turns up.
  while (info >> key >> value) {
    if (key == "pos:") return value;
  }
  return 0;
}

}  // namespace tp::test
