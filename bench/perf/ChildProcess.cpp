// SPDX-License-Identifier: MIT
#include "ChildProcess.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace tp::bench {
namespace {

double Seconds(const timeval& tv) {
  return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
}

// Each line is split at its first space, so a value may hold more spaces: "peak rss 12" gives key
// "peak" and value "rss 12". A line without a space is skipped, and a repeated key keeps its last
// value.
void ParseValues(ChildResult& result) {
  std::istringstream lines(result.output);
  std::string line;
  while (std::getline(lines, line)) {
    const auto space = line.find(' ');
    if (space == std::string::npos) continue;
    result.values[line.substr(0, space)] = line.substr(space + 1);
  }
}

}  // namespace

// Returns 0 for a missing key and also for text that doesn't start with a number, so a caller
// can't tell either from a measured zero. Text after the number is ignored: "12.5 MB" gives 12.5.
double ChildResult::Value(const std::string& key) const {
  const auto found = values.find(key);
  if (found == values.end()) return 0;
  return std::strtod(found->second.c_str(), nullptr);
}

std::string ChildResult::Text(const std::string& key) const {
  const auto found = values.find(key);
  return found == values.end() ? std::string("-") : found->second;
}

ChildResult RunChild(const std::vector<std::string>& argv, bool capture,
                     const std::filesystem::path& cwd) {
  int out_pipe[2] = {-1, -1};
  // O_CLOEXEC closes the child's own pipe descriptors at exec; the copy that dup2 puts on
  // descriptor 1 doesn't inherit the flag and stays open.
  if (capture && ::pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // _exit, not exit, so that the child doesn't flush the stdio buffers or run the exit handlers
    // it copied from the parent.
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
    const int null_in = ::open("/dev/null", O_RDONLY);
    const int null_out = ::open("/dev/null", O_WRONLY);
    ::dup2(null_in, 0);
    ::dup2(capture ? out_pipe[1] : null_out, 1);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ChildResult result;
  // The parent closes its write end first, or read would never see the end of the output. Reading
  // comes before wait4 because a child that fills the pipe blocks until somebody empties it.
  if (capture) {
    ::close(out_pipe[1]);
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(out_pipe[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      result.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out_pipe[0]);
  }
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) throw std::runtime_error("wait4 failed");
  }
  result.elapsed_s =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // A child killed by signal 9 gives 137, the shell's convention.
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.user_s = Seconds(usage.ru_utime);
  result.system_s = Seconds(usage.ru_stime);
  // Linux reports ru_maxrss in KiB, so 204800 becomes 200.
  result.max_rss_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  ParseValues(result);
  return result;
}

void RemoveSwapLists(const std::filesystem::path& dir) {
  std::error_code error;
  // With an error_code these calls don't throw, so a list that isn't there is no failure.
  std::filesystem::remove(dir / "VISITOR.SWP", error);
  std::filesystem::remove(dir / "HOME.SWP", error);
}

ChildResult RunShell(const std::string& command, bool capture) {
  return RunChild({"/bin/sh", "-c", command}, capture);
}

}  // namespace tp::bench
