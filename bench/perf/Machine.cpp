// SPDX-License-Identifier: MIT
#include "Machine.h"

#include <sys/utsname.h>

#include <fstream>
#include <string>
#include <thread>

#include "ChildProcess.h"

namespace tp::bench {
namespace {

// The value after "key<blanks>:" of the first matching line of a /proc file.
std::string ProcValue(const char* file, const std::string& key) {
  // A file that can't be opened yields no lines, so the result is "unknown", as for a key that
  // isn't found. A key with nothing after its colon gives an empty string instead.
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) != 0) continue;
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const auto start = line.find_first_not_of(" \t", colon + 1);
    return start == std::string::npos ? std::string() : line.substr(start);
  }
  return "unknown";
}

// Command output ends with a newline, which would break the Markdown line it is put into. Empty
// output, as from a command that failed or isn't installed, becomes "unknown".
std::string Chomp(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text.empty() ? "unknown" : text;
}

}  // namespace

std::string DescribeMachine(const std::filesystem::path& data_dir) {
  utsname names{};
  ::uname(&names);
  // The single quotes keep a folder name with spaces as one argument. Error messages are dropped,
  // so a failing findmnt leaves empty output for Chomp to turn into "unknown".
  const std::string fs_type =
      Chomp(RunShell("findmnt -no FSTYPE,SOURCE -T '" + data_dir.string() + "' 2>/dev/null", true)
                .output);
  std::string text;
  text += "- CPU: " + ProcValue("/proc/cpuinfo", "model name") + ", " +
          std::to_string(std::thread::hardware_concurrency()) + " logical cores\n";
  text += "- Memory: " + ProcValue("/proc/meminfo", "MemTotal") + "\n";
  text +=
      std::string("- Kernel: ") + names.sysname + " " + names.release + " " + names.machine + "\n";
  text += "- File system of the data: " + fs_type + "\n";
  text += std::string("- Compiler: ") + __VERSION__ +
          ", CMake bench preset (the release flags, -O3 -DNDEBUG)\n";
  // The text says "when the run started", so DescribeMachine has to be called before the workloads
  // put load on the machine.
  std::ifstream loadavg("/proc/loadavg");
  std::string one, five, fifteen;
  loadavg >> one >> five >> fifteen;
  text += "- Load average when the run started (1, 5, 15 minutes): " + one + ", " + five + ", " +
          fifteen + "\n";
  return text;
}

// Reads only the first of the file's fields, the one-minute average. If the file can't be read,
// the result stays 0.
double LoadAverage() {
  std::ifstream loadavg("/proc/loadavg");
  double one = 0;
  loadavg >> one;
  return one;
}

}  // namespace tp::bench
