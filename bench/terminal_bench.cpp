// SPDX-License-Identifier: MIT
// What the terminal backend costs: the bytes sent to the terminal for single screen changes
// and the CPU time of an idle menu. Runs the built program in a pseudo-terminal (80 x 25,
// xterm-256color) in a fresh folder; its output is read and discarded.
//
//   tradepal_bench [path/to/tradepal]
//
// Each measurement is one row of the table; Measure adds them in order, so a new one is a
// few lines there.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class Program {
 public:
  Program(const std::string& binary, const std::filesystem::path& dir) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      if (::chdir(dir.c_str()) != 0) ::_exit(126);
      ::unsetenv("LINES");
      ::unsetenv("COLUMNS");
      ::setenv("TERM", "xterm-256color", 1);
      ::execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~Program() {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ::close(master_);
  }
  void Send(const std::string& bytes) {
    if (::write(master_, bytes.data(), bytes.size()) < 0) std::perror("write");
  }
  // Reads and discards output until it has been quiet for the given time; returns the bytes.
  std::size_t Drain(std::chrono::milliseconds quiet = 300ms) {
    std::size_t total = 0;
    const auto end = Clock::now() + 10s;
    pollfd fd{master_, POLLIN, 0};
    char buffer[8192];
    while (Clock::now() < end && ::poll(&fd, 1, static_cast<int>(quiet.count())) > 0) {
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      total += static_cast<std::size_t>(n);
    }
    return total;
  }
  // User plus system CPU time of the program so far, from /proc.
  double CpuMs() const {
    const std::string path = "/proc/" + std::to_string(pid_) + "/stat";
    std::string text;
    if (std::FILE* stat = std::fopen(path.c_str(), "r")) {
      char chunk[4096];
      for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, stat)) > 0;)
        text.append(chunk, n);
      std::fclose(stat);
    }
    std::size_t pos = text.rfind(')');
    std::vector<std::string> fields;
    std::string field;
    for (std::size_t i = pos + 2; i < text.size(); ++i) {
      if (text[i] == ' ') {
        fields.push_back(field);
        field.clear();
      } else {
        field += text[i];
      }
    }
    if (fields.size() < 13) return -1;
    const double ticks = std::stod(fields[11]) + std::stod(fields[12]);  // utime, stime
    return ticks * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
  }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
};

struct Row {
  std::string what;
  double value;
  std::string unit;
};

void Settings(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir / "drives");
  std::FILE* cfg = std::fopen((dir / "TRADEPAL.CFG").c_str(), "wb");
  if (cfg == nullptr) return;
  for (const char* line : {"Your Name", "C", "\\ARKIVAR\\ARKIVAR.DTA", "A", "\\ARKIVAR.DTA", "?",
                           "\\????????\\????????.???"}) {
    std::fprintf(cfg, "%s\r\n", line);
  }
  std::fclose(cfg);
}

std::vector<Row> Measure(const std::string& binary) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tradepal_bench_" + std::to_string(::getpid()));
  Settings(dir);
  std::vector<Row> rows;
  {
    Program p(binary, dir);
    rows.push_back({"start-up to the main menu", static_cast<double>(p.Drain()), "bytes"});
    p.Send("1");
    rows.push_back({"menu change (main menu key 1)", static_cast<double>(p.Drain()), "bytes"});
    p.Send("\x1bOP");
    rows.push_back({"open a help page (F1)", static_cast<double>(p.Drain()), "bytes"});
    p.Send(" ");
    rows.push_back({"close the help page", static_cast<double>(p.Drain()), "bytes"});
    p.Send("x");
    rows.push_back({"a beep (a key the menu refuses)", static_cast<double>(p.Drain()), "bytes"});
    const double before = p.CpuMs();
    const auto start = Clock::now();
    p.Drain(3000ms);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    rows.push_back({"CPU time idle in a menu", (p.CpuMs() - before) / seconds, "ms per s"});
  }
  std::filesystem::remove_all(dir);
  return rows;
}

}  // namespace

// tradepal_bench [--markdown] [TRADEPAL]: a plain table, or a Markdown one for the report.
int main(int argc, char** argv) {
  bool markdown = false;
  std::string binary = TRADEPAL_BINARY;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--markdown") {
      markdown = true;
    } else {
      binary = arg;
    }
  }
  if (markdown) {
    std::printf("| Terminal backend, 80 x 25, xterm-256color | value | unit |\n|---|--:|---|\n");
  } else {
    std::printf("%-40s %12s  %s\n", "terminal backend", "value", "unit");
  }
  for (const Row& row : Measure(binary)) {
    if (markdown) {
      std::printf("| %s | %.1f | %s |\n", row.what.c_str(), row.value, row.unit.c_str());
    } else {
      std::printf("%-40s %12.1f  %s\n", row.what.c_str(), row.value, row.unit.c_str());
    }
  }
  return 0;
}
