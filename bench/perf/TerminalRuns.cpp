// SPDX-License-Identifier: MIT
#include "TerminalRuns.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "ChildProcess.h"
#include "Machine.h"

namespace tp::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A program started on the slave side of a fresh 80 x 25 pseudo-terminal (TERM=xterm-256color);
// everything it writes is read here and discarded, only counted.
class PtyProgram {
 public:
  // forkpty gives the child the slave side as its controlling terminal and standard streams, while
  // this process keeps only the master. A failed fork leaves pid_ at -1, so callers ask Started()
  // before anything else.
  PtyProgram(const std::vector<std::string>& argv, const fs::path& cwd) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      // The child leaves with _exit, so it neither runs this process's exit handlers nor flushes
      // its copied stdio buffers a second time.
      if (::chdir(cwd.c_str()) != 0) ::_exit(126);
      ::unsetenv("LINES");
      ::unsetenv("COLUMNS");
      ::setenv("TERM", "xterm-256color", 1);
      // The pointers refer to the strings in argv, which live until execv replaces the process.
      // execv does not search PATH, and the directory has already changed, so callers pass an
      // absolute program path.
      std::vector<char*> args;
      for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
  }
  ~PtyProgram() {
    // Covers every early return of the measuring functions: SIGKILL cannot be ignored, so the wait
    // that follows ends. A reaped pid is left alone because the system may have given it to
    // another process.
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      Reap();
    }
    if (master_ >= 0) ::close(master_);
  }
  // A copy would close the same descriptor and kill the same child twice.
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  bool Started() const { return pid_ > 0; }
  void Send(const std::string& bytes) {
    [[maybe_unused]] auto n = ::write(master_, bytes.data(), bytes.size());
  }

  // Reads and discards output until it has been quiet for `quiet`, the program has closed the
  // terminal, or `limit` has passed. Returns the bytes read; seen collects the output's text
  // when asked for.
  long long Drain(std::chrono::milliseconds quiet, std::chrono::milliseconds limit,
                  std::string* seen = nullptr) {
    long long total = 0;
    const auto end = Clock::now() + limit;
    pollfd fd{master_, POLLIN, 0};
    char buffer[65536];
    while (Clock::now() < end) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
      // Each chunk of output starts a new quiet period, while the time left caps the wait. With
      // quiet 500 ms and 200 ms left, poll waits 200 ms.
      const int ready = ::poll(&fd, 1, static_cast<int>(std::min(quiet, left).count()));
      // A signal only interrupts the wait; the next turn works out the remaining time again.
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      // On Linux, reading the master fails with EIO once the last slave descriptor is closed, so a
      // negative count is the usual sign that the program has ended, just like 0.
      if (n <= 0) {
        closed_ = true;
        break;
      }
      total += n;
      if (seen != nullptr) seen->append(buffer, static_cast<std::size_t>(n));
    }
    return total;
  }
  // Reads and discards output until `marker` has come (true), the terminal closes or `limit`
  // passes (false).
  bool ReadUntil(const std::string& marker, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    pollfd fd{master_, POLLIN, 0};
    char buffer[65536];
    std::string tail;  // the last bytes read, enough to hold a marker split between reads
    while (Clock::now() < end) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
      // The cast cuts off fractions of a millisecond; adding 1 rounds up, so the last part of the
      // limit is waited for and not polled with a timeout of 0.
      const int ready = ::poll(&fd, 1, static_cast<int>(left.count()) + 1);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return false;
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) {
        closed_ = true;
        return false;
      }
      tail.append(buffer, static_cast<std::size_t>(n));
      if (tail.find(marker) != std::string::npos) return true;
      // Trimming comes after the search and keeps as many bytes as the marker has. For a marker of
      // 23 bytes, a split leaves at most 22 of them at the end of the tail, so the next read can
      // complete it.
      if (tail.size() > marker.size()) tail.erase(0, tail.size() - marker.size());
    }
    return false;
  }
  // Waits for the program's end; its rusage then covers its whole run.
  rusage Reap() {
    rusage usage{};
    int status = 0;
    while (::wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    // Tells the destructor that the pid is no longer ours to kill or wait for.
    reaped_ = true;
    return usage;
  }
  bool Closed() const { return closed_; }
  void Terminate() { ::kill(pid_, SIGTERM); }

  // CPU time used so far, from the program's CPU-time clock (nanoseconds; the clock ticks of
  // /proc/PID/stat when that clock cannot be had).
  double CpuSeconds() const {
    // This clock can be read while the program runs, whereas rusage is available only after its
    // end.
    clockid_t clock{};
    timespec ts{};
    if (::clock_getcpuclockid(pid_, &clock) == 0 && ::clock_gettime(clock, &ts) == 0) {
      return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
    }
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name stands in parentheses and may itself hold spaces or brackets, so counting
    // starts after the last ')'. The first field read is then field 3 of the line, the state,
    // which makes the 12th and 13th fields 14 and 15.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 1; i <= 13 && fields >> field; ++i) {
      if (i >= 12) ticks += std::stod(field);  // utime, stime
    }
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
  }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  bool closed_ = false;
};

// Settings naming home and visitor (and home as the alternate catalogue) on drive H.
void WriteSettings(const fs::path& dir, const std::string& home, const std::string& visitor) {
  fs::create_directories(dir / "drives");
  std::ofstream cfg(dir / "TRADEPAL.CFG", std::ios::binary | std::ios::trunc);
  // Seven lines ending in CR LF: the owner, then a drive and a path for home, visitor and
  // alternate in turn. Each path gets a leading backslash.
  for (const std::string& line :
       {std::string("Owner"), std::string("H"), "\\" + home, std::string("H"), "\\" + visitor,
        std::string("H"), "\\" + home}) {
    cfg << line << "\r\n";
  }
}

// Splits each line at its first space, so a value such as an error message may hold spaces itself.
// A file that cannot be opened gives an empty map, which the caller reports as no results.
std::map<std::string, std::string> ReadValues(const fs::path& path) {
  std::map<std::string, std::string> values;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const auto space = line.find(' ');
    if (space != std::string::npos) values[line.substr(0, space)] = line.substr(space + 1);
  }
  return values;
}

}  // namespace

IdleFigures MeasureIdle(const fs::path& tradepal, const fs::path& work_dir,
                        const fs::path& data_dir, const std::string& catalogue, bool in_browser,
                        double seconds) {
  IdleFigures figures;
  WriteSettings(work_dir, catalogue, catalogue);
  PtyProgram program(
      {fs::absolute(tradepal).string(), "--drive", "H=" + fs::absolute(data_dir).string()},
      work_dir);
  if (!program.Started()) {
    figures.note = "cannot start";
    return figures;
  }
  std::string seen;
  // Half a second without output is taken to mean that the start is over and the program waits for
  // a key.
  program.Drain(500ms, 10s, &seen);
  if (in_browser) {
    program.Send("4");  // the ARKVIEW menu
    program.Drain(300ms, 5s, &seen);
    // Forgets the menu's text, so that "LISTING" can only be found in what the second key brings
    // up.
    seen.clear();
    program.Send("1");  // browse the home catalogue
    program.Drain(500ms, 10s, &seen);
    if (seen.find("LISTING") == std::string::npos) {
      figures.note = "the browser did not open";
      return figures;
    }
  }
  if (program.Closed()) {
    figures.note = "the program ended";
    return figures;
  }
  // Start-up and the way into the browser are already in this reading; subtracting it leaves the
  // idle span alone.
  const double before = program.CpuSeconds();
  figures.cpu_before_s = before;
  const auto start = Clock::now();
  // The quiet time is one second longer than the limit, so silence cannot end the span early: for
  // 5 seconds, quiet is 6000 ms and the limit 5000 ms. Output is still read all the while, so the
  // program does not block on a full terminal buffer.
  program.Drain(std::chrono::milliseconds(static_cast<long long>(seconds * 1000)) + 1s,
                std::chrono::milliseconds(static_cast<long long>(seconds * 1000)));
  figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  figures.cpu_s = program.CpuSeconds() - before;
  figures.ok = true;
  // Asks the program to end and reads its last output; the destructor kills it if need be and
  // collects it.
  program.Terminate();
  program.Drain(200ms, 2s);
  return figures;
}

TerminalCompareFigures CompareThroughTerminal(const Options& options, const std::string& home,
                                              const std::string& visitor) {
  TerminalCompareFigures figures;
  const fs::path cwd = options.work_dir / "terminal";
  fs::create_directories(cwd);
  const fs::path results = fs::absolute(cwd / "results.txt");
  // Results of an earlier run must not be taken for this one's if the child dies before writing
  // its own.
  fs::remove(results);
  RemoveSwapLists(cwd);
  // The benchmark starts itself as the child, and RunWorkload passes the arguments to
  // TerminalCompare. The paths are absolute because the child changes its directory first.
  PtyProgram program({fs::absolute(options.self).string(), "child", "terminal-compare",
                      fs::absolute(options.data_dir).string(), home, visitor, results.string()},
                     cwd);
  if (!program.Started()) {
    figures.note = "cannot start";
    return figures;
  }
  figures.bytes = program.Drain(120s, 1200s);
  // Reap waits without a limit, so it is called only after the terminal has closed; otherwise the
  // destructor ends the child.
  if (!program.Closed()) {
    figures.note = "the run did not end";
    return figures;
  }
  const rusage usage = program.Reap();
  // Linux gives ru_maxrss in KiB.
  figures.max_rss_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  const auto values = ReadValues(results);
  if (values.count("op_elapsed_s") == 0) {
    figures.note = values.count("error") ? values.at("error") : "no results";
    return figures;
  }
  figures.elapsed_s = std::stod(values.at("op_elapsed_s"));
  figures.cpu_s = std::stod(values.at("op_cpu_s"));
  figures.frames = std::stoll(values.at("frames"));
  figures.ok = true;
  return figures;
}

ProgramTimings TimeInProgram(const Options& options, const std::string& home,
                             const std::string& visitor, ProgramWorkload workload) {
  ProgramTimings timings;
  const bool stats = workload == ProgramWorkload::kStatistics;
  const fs::path cwd = options.work_dir / (stats ? "program-stats" : "program-compare");
  WriteSettings(cwd, home, visitor);
  // The yardstick reads just what the workload reads: home alone for the statistics, both files
  // for the comparison.
  std::vector<std::string> cat{"cat", (options.data_dir / home).string()};
  if (!stats) cat.push_back((options.data_dir / visitor).string());
  PtyProgram program({fs::absolute(options.tradepal).string(), "--drive",
                      "H=" + fs::absolute(options.data_dir).string()},
                     cwd);
  if (!program.Started()) {
    timings.note = "cannot start";
    return timings;
  }
  program.Drain(500ms, 10s);
  // The same key is used twice: here it opens the menu, and in the loop it starts the workload
  // from that menu.
  program.Send(stats ? "1" : "2");  // the statistics menu, the swap-shop menu
  program.Drain(300ms, 5s);
  timings.load_before = LoadAverage();
  for (int i = 0; i < options.repeats; ++i) {
    RemoveSwapLists(cwd);
    timings.cat_s.push_back(RunChild(cat, false).elapsed_s);
    program.Send(stats ? "1" : "2");  // the home catalogue's statistics, the comparison
    // The clock starts once the key is written, so cat and the clean-up before it stay outside the
    // timing.
    const auto start = Clock::now();
    if (!program.ReadUntil("Press Any Key To Return", 600s)) {
      timings.note = program.Closed() ? "the program ended" : "no final prompt";
      return timings;
    }
    timings.run_s.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    program.Send(" ");  // back to the menu
    // Reads the redrawn menu away before the next round, so that the next ReadUntil sees only
    // output of its own run.
    program.Drain(200ms, 5s);
  }
  timings.load_after = LoadAverage();
  timings.ok = true;
  program.Terminate();
  program.Drain(200ms, 2s);
  return timings;
}

}  // namespace tp::bench
