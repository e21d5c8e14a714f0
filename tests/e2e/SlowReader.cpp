// SPDX-License-Identifier: MIT
// A slow printer for the tests: copies its standard input to its standard output at about
// the given number of bytes a second, a tenth of it every tenth of a second, and exits 0 at
// the end of its input.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const long rate = std::strtol(argv[1], nullptr, 10);
  if (rate < 10) return 2;
  std::vector<char> buffer(static_cast<std::size_t>(rate / 10));
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return 1;
    if (n == 0) return 0;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w =
          ::write(STDOUT_FILENO, buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return 1;
      done += w;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}
