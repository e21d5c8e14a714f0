#include "platform/PrinterDestinations.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/Failures.h"

extern char** environ;

namespace tp::platform {
namespace {

std::string Reason(std::string_view what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

int TimeoutMs(std::chrono::milliseconds timeout) {
  return static_cast<int>(timeout.count());
}

// Closes a descriptor once; later calls do nothing.
int CloseOnce(int& fd) {
  if (fd < 0) return 0;
  const int result = ::close(std::exchange(fd, -1));
  return result == 0 || errno == EINTR ? 0 : -1;
}

// A device, FIFO or regular file. A regular file is appended to (and created when absent,
// except under /dev, where a missing name is a printer that is not there).
class PathPrinter final : public Printer {
 public:
  PathPrinter(std::string path, std::chrono::milliseconds timeout)
      : path_(std::move(path)), timeout_(timeout) {}
  ~PathPrinter() override { Abandon(); }

  void Begin() override {
    Abandon();
    int flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (!std::string_view(path_).starts_with("/dev/")) flags |= O_CREAT;
    fd_ = ::open(path_.c_str(), flags, 0666);
    if (fd_ < 0) {
      if (errno == ENXIO) throw PrinterFailure(path_ + ": no process reads it");
      throw PrinterFailure(Reason("cannot open " + path_, errno));
    }
  }

  void Write(std::string_view bytes) override {
    if (fd_ < 0) throw PrinterFailure(path_ + ": not open");
    detail::WriteAll(fd_, bytes, timeout_, path_);
  }

  void End() override {
    if (CloseOnce(fd_) != 0) throw PrinterFailure(Reason("cannot close " + path_, errno));
  }

  void Abandon() noexcept override { CloseOnce(fd_); }

 private:
  std::string path_;
  std::chrono::milliseconds timeout_;
  int fd_ = -1;
};

// Waits up to `timeout` for the child to end and reaps it. False when it is still running.
bool WaitForChild(pid_t pid, int& status, std::chrono::milliseconds timeout) {
#ifdef SYS_pidfd_open
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    pollfd ended{pidfd, POLLIN, 0};
    int polled;
    do {
      polled = ::poll(&ended, 1, TimeoutMs(timeout));
    } while (polled < 0 && errno == EINTR);
    ::close(pidfd);
    if (polled == 0) return false;
  } else if (timeout.count() == 0) {
    return ::waitpid(pid, &status, WNOHANG) == pid;
  }
#else
  if (timeout.count() == 0) return ::waitpid(pid, &status, WNOHANG) == pid;
#endif
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return true;  // nothing left to reap
  }
  return true;
}

// "|COMMAND": each printout is the standard input of /bin/sh -c COMMAND, which must exit 0.
// The command's own output goes to /dev/null, away from the screen.
class CommandPrinter final : public Printer {
 public:
  CommandPrinter(std::string command, std::chrono::milliseconds timeout)
      : command_(std::move(command)), timeout_(timeout) {}
  ~CommandPrinter() override { Abandon(); }

  void Begin() override {
    Abandon();
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw PrinterFailure(Reason("cannot make a pipe", errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);  // the command gets the usual SIGPIPE back
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);  // and no signal blocked
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    std::string shell = "sh", dash_c = "-c";
    char* argv[] = {shell.data(), dash_c.data(), command_.data(), nullptr};
    const int spawned = ::posix_spawn(&pid_, "/bin/sh", &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    if (spawned != 0) {
      pid_ = -1;
      ::close(fds[1]);
      throw PrinterFailure(Reason("cannot start /bin/sh -c " + command_, spawned));
    }
    fd_ = fds[1];
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
  }

  void Write(std::string_view bytes) override {
    if (fd_ < 0) throw PrinterFailure(command_ + ": not started");
    try {
      detail::WriteAll(fd_, bytes, timeout_, "|" + command_);
    } catch (const PrinterFailure&) {
      stuck_ = true;  // a command that stopped reading is not waited for
      throw;
    }
  }

  void End() override {
    const int closed = CloseOnce(fd_);
    const int close_error = errno;
    int status = 0;
    const bool exited = Reap(status);
    if (!exited) throw PrinterFailure("|" + command_ + " did not end in time");
    if (closed != 0) throw PrinterFailure(Reason("|" + command_, close_error));
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
    if (WIFSIGNALED(status)) {
      throw PrinterFailure("|" + command_ + " killed by signal " +
                           std::to_string(WTERMSIG(status)));
    }
    throw PrinterFailure("|" + command_ + " exited with status " +
                         std::to_string(WEXITSTATUS(status)));
  }

  void Abandon() noexcept override {
    CloseOnce(fd_);
    int status = 0;
    Reap(status);
  }

 private:
  // Reaps the child after its input is closed: waits up to the timeout (not at all for a
  // command that stopped reading), then kills it. True when it ended by itself.
  bool Reap(int& status) noexcept {
    if (pid_ < 0) return true;
    const pid_t pid = std::exchange(pid_, -1);
    const bool ended = WaitForChild(pid, status, stuck_ ? std::chrono::milliseconds{0} : timeout_);
    stuck_ = false;
    if (ended) return true;
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return false;
  }

  std::string command_;
  std::chrono::milliseconds timeout_;
  int fd_ = -1;
  pid_t pid_ = -1;
  bool stuck_ = false;
};

void IgnoreSigpipe() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
}

}  // namespace

namespace detail {

void WriteAll(int fd, std::string_view bytes, std::chrono::milliseconds timeout,
              std::string_view name, WriteCall write) {
  using Clock = std::chrono::steady_clock;
  constexpr std::chrono::milliseconds kRetryPause{20};
  auto deadline = Clock::now() + timeout;  // moves on with every byte accepted
  bool reported_ready = false;             // the last wait ended with the device ready
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      deadline = Clock::now() + timeout;
      reported_ready = false;
      continue;
    }
    if (n == 0) throw PrinterFailure(std::string(name) + " accepts nothing");
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) throw PrinterFailure(Reason(name, errno));
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) throw PrinterFailure(std::string(name) + " did not accept data in time");
    if (reported_ready) {  // ready, yet nothing taken: a device that cannot report readiness
      ::poll(nullptr, 0, TimeoutMs(std::min(left, kRetryPause)));
      reported_ready = false;
      continue;
    }
    pollfd ready{fd, POLLOUT, 0};
    const int polled = ::poll(&ready, 1, TimeoutMs(left));
    if (polled < 0 && errno == EINTR) continue;
    if (polled < 0) throw PrinterFailure(Reason(name, errno));
    if (polled == 0) throw PrinterFailure(std::string(name) + " did not accept data in time");
    if ((ready.revents & POLLOUT) == 0) throw PrinterFailure(std::string(name) + " hung up");
    reported_ready = true;
  }
}

}  // namespace detail

std::unique_ptr<Printer> MakePrinter(const std::string& destination,
                                     std::chrono::milliseconds timeout) {
  IgnoreSigpipe();
  if (destination.starts_with("|")) {
    return std::make_unique<CommandPrinter>(destination.substr(1), timeout);
  }
  return std::make_unique<PathPrinter>(destination, timeout);
}

}  // namespace tp::platform
