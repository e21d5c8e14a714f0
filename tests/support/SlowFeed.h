// SPDX-License-Identifier: MIT
// A long command without a large file: the tool reads a catalogue from a pipe or FIFO that
// the test writes a little at a time, so that it runs as long as the test feeds it, however
// fast or loaded the machine.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>

#include "support/CatalogueBuilder.h"

namespace tp::test {

// count records in descending name order, so that the sort has work to do.
inline std::string DescendingCatalogue(int count) {
  CatalogueBuilder records;
  for (int i = count; i >= 1; --i) records.Add(NumberedName(i), NumberedDisk(i), 1);
  return records.Bytes();
}

// Writes bytes to fd in pieces of piece bytes, a pause after each, until all is written or
// enough() holds after a piece (then the rest follows at once). False when a write fails.
inline bool FeedSlowly(int fd, const std::string& bytes, std::size_t piece,
                       std::chrono::milliseconds pause, const std::function<bool()>& enough) {
  bool hurry = false;
  for (std::size_t done = 0; done < bytes.size();) {
    const std::size_t length = hurry ? bytes.size() - done : std::min(piece, bytes.size() - done);
    const ssize_t put = ::write(fd, bytes.data() + done, length);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
    if (!hurry) {
      std::this_thread::sleep_for(pause);
      hurry = enough();
    }
  }
  return true;
}

// Opens the FIFO at path for writing once a reader has it open; -1 after the timeout.
inline int OpenFifoForWriting(const std::string& path, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      return fd;
    }
    if (errno != ENXIO || std::chrono::steady_clock::now() >= end) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace tp::test
