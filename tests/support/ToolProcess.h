// SPDX-License-Identifier: MIT
// tradepal-catalogue started as a process of its own, for what only a real process shows:
// signals and kills in the middle of a run, files changed under it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tp::test {

class ToolProcess {
 public:
  // Starts the built tool with args in the folder dir, its standard input read from input, its
  // standard output and error written to the files .stdout and .stderr in dir.
  ToolProcess(const std::filesystem::path& dir, const std::vector<std::string>& args,
              const std::filesystem::path& input = "/dev/null");
  // Kills and reaps the process if it still runs.
  ~ToolProcess();
  ToolProcess(const ToolProcess&) = delete;
  ToolProcess& operator=(const ToolProcess&) = delete;

  pid_t Pid() const { return pid_; }
  // Stops the process (SIGSTOP, waited for) at a moment when one of its open descriptors
  // satisfies found(descriptor, the path /proc gives it), checked again once it is stopped.
  // False when the process ended first, or within a minute never had such a descriptor.
  bool StopWhen(const std::function<bool(int fd, const std::string& target)>& found);
  // Sends the signal; a stopped process is continued, so that it takes it at once.
  void Signal(int signal_number);
  // Waits for the end: the exit status, or 128 + the number of the signal that ended it.
  int Wait();
  // The same within limit; none (the process is killed) when it is still running then.
  std::optional<int> WaitAtMost(std::chrono::seconds limit);

  std::string Err() const;

 private:
  bool AnyOpen(const std::function<bool(int, const std::string&)>& found) const;

  std::filesystem::path dir_;
  pid_t pid_ = -1;
  bool stopped_ = false;
  bool ended_ = false;
  int status_ = -1;
};

// In a child process: becomes the built tool with args, dir its current folder and in, out and
// err its standard input, output and error. Exit status 127 when any of that fails (a
// descriptor below 0 among them).
[[noreturn]] void ExecTool(const std::filesystem::path& dir, int in, int out, int err,
                           const std::vector<std::string>& args);

// The offset of descriptor fd of process pid, as /proc/PID/fdinfo gives it (0 when gone).
std::uint64_t FileOffset(pid_t pid, int fd);

}  // namespace tp::test
