// SPDX-License-Identifier: MIT
#include "platform/PrinterDestinations.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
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
#include "ui/Cp437.h"

extern char** environ;

namespace tp::platform {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr const char* kEscReason = "Esc pressed while waiting for the printer";
constexpr const char* kHungUp = "hung up";
constexpr const char* kStoppedReading = "the command stopped reading before the printout ended";

int Ms(milliseconds timeout) {
  return static_cast<int>(std::max<milliseconds::rep>(0, timeout.count()));
}

milliseconds Left(Clock::time_point deadline) {
  return std::chrono::ceil<milliseconds>(deadline - Clock::now());
}

// A reader of the pipe whose writing end is fd, through /proc; -1 where there is none.
int OpenReaderOf(int fd) {
  if (fd < 0) return -1;
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

// The bytes that wait in a pipe, unread; 0 when that cannot be told.
int BytesWaiting(int fd) {
  int count = 0;
  if (fd < 0 || ::ioctl(fd, FIONREAD, &count) != 0) return 0;
  return count;
}

// Closes a descriptor once; later calls do nothing.
int CloseOnce(int& fd) {
  if (fd < 0) return 0;
  const int result = ::close(std::exchange(fd, -1));
  return result == 0 || errno == EINTR ? 0 : -1;
}

// Waits up to `timeout` for `events` on fd (fd -1: just the time), meanwhile draining the
// command's error output and looking at the keyboard. The revents of fd; 0 when the time is up.
// Esc is a PrinterFailure.
short Await(int fd, short events, milliseconds timeout, std::string_view name,
            const detail::WaitWatch& watch) {
  const auto deadline = Clock::now() + timeout;
  int error_fd = watch.error_fd;  // no longer watched once the command has closed it
  for (;;) {
    pollfd fds[4];
    nfds_t count = 0;
    const auto add = [&](int watched) {
      fds[count] = {watched, watched == fd ? events : static_cast<short>(POLLIN), 0};
      return count++;
    };
    const nfds_t own = add(fd);
    const nfds_t errors = add(error_fd);
    add(watch.keyboard ? watch.keyboard->WatchFd() : -1);
    add(watch.keyboard ? watch.keyboard->WakeFd() : -1);
    int wait_ms = Ms(Left(deadline));
    if (watch.keyboard != nullptr) {
      const int again = watch.keyboard->CheckAgainMs();
      if (again >= 0) wait_ms = std::min(wait_ms, again);
    }
    const int polled = ::poll(fds, count, wait_ms);
    if (polled < 0 && errno != EINTR) throw PrinterFailure(name, std::strerror(errno));
    if (polled > 0 && fds[errors].revents != 0) {
      if (watch.drain != nullptr) watch.drain(watch.owner);
      if ((fds[errors].revents & POLLIN) == 0) error_fd = -1;
    }
    if (watch.keyboard != nullptr && watch.keyboard->Check()) {
      throw PrinterFailure(name, kEscReason);
    }
    if (polled > 0 && fd >= 0 && fds[own].revents != 0) return fds[own].revents;
    if (Left(deadline).count() <= 0) return 0;
  }
}

// A device, FIFO or regular file. A regular file is appended to (and created when absent,
// except under /dev, where a missing name is a printer that is not there).
class PathPrinter final : public Printer {
 public:
  PathPrinter(std::string path, PrinterEncoding encoding, milliseconds timeout)
      : path_(std::move(path)), encoding_(encoding), timeout_(timeout) {}
  ~PathPrinter() override { Abandon(); }

  void Begin() override {
    Abandon();
    int flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (!std::string_view(path_).starts_with("/dev/")) flags |= O_CREAT;
    fd_ = ::open(path_.c_str(), flags, 0666);
    if (fd_ < 0) {
      if (errno == ENXIO) throw PrinterFailure(path_, "no process reads it");
      throw PrinterFailure(path_, std::string("cannot open: ") + std::strerror(errno));
    }
  }

  void Write(std::string_view bytes) override {
    if (fd_ < 0) throw PrinterFailure(path_, "not open");
    detail::WriteAll(fd_, EncodeForPrinter(bytes, encoding_), timeout_, path_, ::write,
                     {wait_break_});
  }

  void End() override {
    if (CloseOnce(fd_) != 0) {
      throw PrinterFailure(path_, std::string("cannot close: ") + std::strerror(errno));
    }
  }

  void Abandon() noexcept override { CloseOnce(fd_); }

 private:
  std::string path_;
  PrinterEncoding encoding_;
  milliseconds timeout_;
  int fd_ = -1;
};

// "|COMMAND": each printout is the standard input of /bin/sh -c COMMAND, in a process group of
// its own, which must exit 0. Its standard output goes to /dev/null and its error output into
// a pipe, away from the screen; the first lines of that are the failure's reason.
class CommandPrinter final : public Printer {
 public:
  CommandPrinter(std::string command, PrinterEncoding encoding, milliseconds timeout)
      : command_(std::move(command)),
        name_("|" + command_),
        encoding_(encoding),
        timeout_(timeout) {}
  ~CommandPrinter() override { Abandon(); }

  void Begin() override {
    Abandon();
    errors_.clear();
    int input[2];
    int errors[2];
    if (::pipe2(input, O_CLOEXEC) != 0) Fail("cannot make a pipe", errno);
    if (::pipe2(errors, O_CLOEXEC) != 0) {
      const int error = errno;
      ::close(input[0]);
      ::close(input[1]);
      Fail("cannot make a pipe", error);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);  // the command gets the usual SIGPIPE back
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);  // and no signal blocked
    posix_spawnattr_setpgroup(&attributes, 0);       // a group of its own, ended as one
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    std::string shell = "sh", dash_c = "-c";
    char* argv[] = {shell.data(), dash_c.data(), command_.data(), nullptr};
    const int spawned = ::posix_spawn(&pid_, "/bin/sh", &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(errors[1]);
    if (spawned != 0) {
      pid_ = -1;
      ::close(input[1]);
      ::close(errors[0]);
      Fail("cannot start /bin/sh", spawned);
    }
    fd_ = input[1];
    error_fd_ = errors[0];
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    ::fcntl(error_fd_, F_SETFL, ::fcntl(error_fd_, F_GETFL) | O_NONBLOCK);
  }

  void Write(std::string_view bytes) override { Send(EncodeForPrinter(bytes, encoding_)); }

  void EndPage() override { Send("\f"); }

  void End() override {
    // A reader of the command's input that the program keeps: once the command has ended, it
    // tells whether the command left part of the printout unread.
    unread_fd_ = OpenReaderOf(fd_);
    const int closed = CloseOnce(fd_);
    const int close_error = errno;
    const bool exited = detail::AwaitExit(pid_, timeout_, name_, Watch());
    if (!exited) Conclude("did not end within the time allowed");
    const int status = Finish();
    Drain();
    const bool left_unread = BytesWaiting(unread_fd_) > 0;
    CloseOnce(unread_fd_);
    if (closed != 0) throw PrinterFailure(name_, Because(std::strerror(close_error)));
    if (!Succeeded(status)) throw PrinterFailure(name_, Because(StatusText(status)));
    if (left_unread) throw PrinterFailure(name_, Because(StoppedReading(status)));
    CloseOnce(error_fd_);
  }

  void Abandon() noexcept override {
    CloseOnce(fd_);
    CloseOnce(unread_fd_);
    if (pid_ >= 0) Finish();
    CloseOnce(error_fd_);
  }

 private:
  [[noreturn]] void Fail(const char* what, int error) {
    throw PrinterFailure(name_, std::string(what) + ": " + std::strerror(error));
  }

  // A wait's watch: the command's error output drained, and the keyboard unless left out.
  detail::WaitWatch Watch(bool keyboard = true) {
    return {keyboard ? wait_break_ : nullptr, error_fd_,
            [](void* self) { static_cast<CommandPrinter*>(self)->Drain(); }, this};
  }

  void Send(std::string_view bytes) {
    if (fd_ < 0) throw PrinterFailure(name_, "not started");
    try {
      detail::WriteAll(fd_, bytes, timeout_, name_, ::write, Watch());
    } catch (const PrinterFailure& failure) {
      // A command that no longer reads (its input closed: a broken pipe, or a hang-up while
      // the program waited) says why by its end: wait a moment for it.
      const std::string& reason = failure.detail.reason;
      if (reason == std::strerror(EPIPE) || reason == kHungUp) {
        CloseOnce(fd_);
        if (detail::AwaitExit(pid_, kPrinterGrace, name_, Watch(false))) {
          throw PrinterFailure(name_, Because(StoppedReading(Finish())));
        }
        Conclude(kStoppedReading);
      }
      Conclude(reason);
    }
  }

  // Ends the group and reaps the command, then fails with the reason and what it said.
  [[noreturn]] void Conclude(const std::string& reason) {
    CloseOnce(fd_);
    Finish();
    throw PrinterFailure(name_, Because(reason));
  }

  // The reason, then the first lines of the command's error output.
  std::string Because(const std::string& reason) {
    Drain();
    CloseOnce(error_fd_);
    std::string text = reason;
    std::string_view said = errors_;
    for (int line = 0; line < kErrorLines && !said.empty(); ++line) {
      const auto end = said.find('\n');
      const std::string_view first = said.substr(0, end);
      if (!first.empty()) text += "; " + std::string(first);
      said.remove_prefix(end == std::string_view::npos ? said.size() : end + 1);
    }
    return text;
  }

  static bool Succeeded(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

  // Why a command that stopped reading before the printout ended failed: its exit status says
  // so unless it is 0.
  static std::string StoppedReading(int status) {
    if (!Succeeded(status)) return StatusText(status);
    return std::string(kStoppedReading) + " (exit status 0)";
  }

  static std::string StatusText(int status) {
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    return "exit status " + std::to_string(WEXITSTATUS(status));
  }

  // Reads what the command wrote on its error output; keeps its start, drops the rest.
  void Drain() noexcept {
    if (error_fd_ < 0) return;
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(error_fd_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      const std::size_t room = kErrorBytes - std::min(kErrorBytes, errors_.size());
      errors_.append(buffer, std::min(room, static_cast<std::size_t>(n)));
    }
  }

  // SIGTERM to the command's whole group, a moment for the command to end, then SIGKILL to
  // whatever of the group is left. The command is not yet reaped, so its group id is still its.
  void EndGroup() noexcept {
    if (pid_ < 0) return;
    ::kill(-pid_, SIGTERM);
    try {
      detail::AwaitExit(pid_, kPrinterGrace, name_);
    } catch (...) {  // a failed poll: the SIGKILL follows at once
    }
    ::kill(-pid_, SIGKILL);
  }

  // Ends what is left of the group and reaps the command: nothing of it outlives the
  // printout. The command's wait status.
  int Finish() noexcept {
    EndGroup();
    return Reap();
  }

  // Reaps the command; its wait status (0 when there was none).
  int Reap() noexcept {
    int status = 0;
    if (pid_ < 0) return status;
    const pid_t pid = std::exchange(pid_, -1);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
  }

  static constexpr int kErrorLines = 3;
  static constexpr std::size_t kErrorBytes = 1024;

  std::string command_;
  std::string name_;
  PrinterEncoding encoding_;
  milliseconds timeout_;
  int fd_ = -1;
  int error_fd_ = -1;
  int unread_fd_ = -1;  // from End: the command's input, read by no one but the command
  pid_t pid_ = -1;
  std::string errors_;
};

void IgnoreSigpipe() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
}

}  // namespace

namespace detail {

void WriteAll(int fd, std::string_view bytes, milliseconds timeout, std::string_view name,
              WriteCall write, const WaitWatch& watch) {
  constexpr milliseconds kRetryPause{20};
  auto deadline = Clock::now() + timeout;  // moves on with every byte accepted
  bool reported_ready = false;             // the last wait ended with the device ready
  const std::string late = "did not accept data in time";
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      deadline = Clock::now() + timeout;
      reported_ready = false;
      continue;
    }
    if (n == 0) throw PrinterFailure(name, "accepts nothing");
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) throw PrinterFailure(name, std::strerror(errno));
    const milliseconds left = Left(deadline);
    if (left.count() <= 0) throw PrinterFailure(name, late);
    if (reported_ready) {  // ready, yet nothing taken: a device that cannot report readiness
      Await(-1, 0, std::min(left, kRetryPause), name, watch);
      reported_ready = false;
      continue;
    }
    const short ready = Await(fd, POLLOUT, left, name, watch);
    if (ready == 0) throw PrinterFailure(name, late);
    if ((ready & POLLOUT) == 0) throw PrinterFailure(name, kHungUp);
    reported_ready = true;
  }
}

bool AwaitExit(pid_t pid, milliseconds timeout, std::string_view name, const WaitWatch& watch,
               bool use_pidfd) {
  if (pid < 0) return true;
  const auto exited = [pid] {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
           info.si_pid == pid;  // ended, or nothing left to wait for
  };
  if (exited()) return true;
  int pidfd = -1;
#ifdef SYS_pidfd_open
  if (use_pidfd) pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)use_pidfd;
#endif
  const auto deadline = Clock::now() + timeout;
  milliseconds step{1};  // without a pidfd: looks again after 1, 2, 4 ... 64 ms
  try {
    for (;;) {
      const milliseconds left = Left(deadline);
      if (left.count() <= 0) break;
      if (pidfd >= 0) {
        if (Await(pidfd, POLLIN, left, name, watch) != 0) break;
      } else {
        Await(-1, 0, std::min(left, step), name, watch);
        step = std::min(step * 2, milliseconds{64});
      }
      if (exited()) break;
    }
  } catch (...) {
    if (pidfd >= 0) ::close(pidfd);
    throw;
  }
  if (pidfd >= 0) ::close(pidfd);
  return exited();
}

}  // namespace detail

PrinterEncoding DefaultEncoding(const std::string& destination) {
  return destination.starts_with("|") ? PrinterEncoding::kUtf8 : PrinterEncoding::kCp437;
}

std::string EncodeForPrinter(std::string_view bytes, PrinterEncoding encoding) {
  if (encoding == PrinterEncoding::kCp437) return std::string(bytes);
  return ui::HighBytesToUtf8(bytes);
}

std::unique_ptr<Printer> MakePrinter(const std::string& destination,
                                     std::optional<PrinterEncoding> encoding,
                                     milliseconds timeout) {
  IgnoreSigpipe();
  const PrinterEncoding chosen = encoding.value_or(DefaultEncoding(destination));
  if (destination.starts_with("|")) {
    return std::make_unique<CommandPrinter>(destination.substr(1), chosen, timeout);
  }
  return std::make_unique<PathPrinter>(destination, chosen, timeout);
}

}  // namespace tp::platform
