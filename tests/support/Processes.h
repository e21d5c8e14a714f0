// SPDX-License-Identifier: MIT
// The processes of a process group, read from /proc.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tp::test {

// The /proc/PID/stat lines of the processes in process group pgid that have not ended
// (zombies have ended: they wait only to be reaped).
inline std::vector<std::string> LiveProcessesOfGroup(pid_t pgid) {
  std::vector<std::string> live;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    if (!std::getline(in, stat)) continue;
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) continue;
    std::istringstream fields(stat.substr(close + 2));
    char state = '?';
    long parent = 0, group = 0;
    fields >> state >> parent >> group;
    if (group == pgid && state != 'Z' && state != 'X') live.push_back(stat);
  }
  return live;
}

}  // namespace tp::test
