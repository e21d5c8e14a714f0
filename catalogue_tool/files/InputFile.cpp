// SPDX-License-Identifier: MIT
#include "catalogue_tool/files/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "catalogue_tool/ToolError.h"
#include "catalogue_tool/files/TempFiles.h"

namespace tp::catalogue_tool {
namespace {

namespace fs = std::filesystem;

// Opens the inputs that the tool only reads and words the errors they can give. OpenInputFile
// either checks a named file and opens it, or goes through StandardInputFile, so that the
// RecordFile gets a descriptor it can read by offset even when the data came from a pipe. The
// parsing of the byte count that limits such a copy is here too. Failed system calls take their
// reason from errno.
constexpr const char* kStandardInput = "standard input";

ToolError SystemError(const std::string& what) {
  return ToolError(what + ": " + SystemReason());
}

void CheckLength(std::uintmax_t size, const std::string& name, const char* what, bool allow_empty) {
  if (size == 0 && !allow_empty) throw ToolError(name + ": the " + what + " is empty");
}

// Standard input as a descriptor that reads by offset: itself when it is a file, otherwise a
// temporary file (already unlinked) holding all of it, refused past max_bytes.
int StandardInputFile(std::uint64_t max_bytes) {
  struct stat st {};
  if (::fstat(STDIN_FILENO, &st) != 0)
    throw SystemError(std::string("cannot read ") + kStandardInput);
  if (S_ISREG(st.st_mode)) {
    // The duplicate can be closed without closing standard input itself, though both share one
    // file offset.
    const int fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) throw SystemError(std::string("cannot read ") + kStandardInput);
    return fd;
  }
  const int fd = AnonymousFile(TemporaryParent(""));
  char buffer[1 << 16];
  std::uint64_t kept = 0;
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      // Built before close, which may change errno.
      const ToolError error = SystemError(std::string("cannot read ") + kStandardInput);
      ::close(fd);
      throw error;
    }
    kept += static_cast<std::uint64_t>(got);
    // Tested before the chunk is written, so the temporary file never holds more than max_bytes; a
    // stream of exactly that length passes.
    if (kept > max_bytes) {
      ::close(fd);
      throw StreamTooLongError(max_bytes);
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(fd, buffer + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) {
        const ToolError error =
            SystemError("cannot keep " + std::string(kStandardInput) + " in a temporary file");
        ::close(fd);
        throw error;
      }
      done += put;
    }
  }
  // The offset stands at the end of the copy now: a plain read from here would find nothing.
  return fd;
}

}  // namespace

std::string SystemReason() {
  // With errno at 0 strerror would describe a success, so EIO stands in.
  return std::strerror(errno ? errno : EIO);
}

std::optional<std::uint64_t> BytesOf(const CommandLine& line, std::string_view option,
                                     std::string_view command) {
  const auto given = line.Value(option);
  if (!given) return std::nullopt;
  std::uint64_t bytes = 0;
  const char* end = given->data() + given->size();
  // A sign or a leading blank is an error here; rest stops at the first character after the
  // digits.
  const auto [rest, ec] = std::from_chars(given->data(), end, bytes);
  int shift = 0;
  if (rest + 1 == end && (*rest == 'K' || *rest == 'M' || *rest == 'G')) {
    shift = *rest == 'K' ? 10 : *rest == 'M' ? 20 : 30;
  } else if (rest != end) {
    shift = -1;
  }
  // The sign of shift is tested before anything is shifted by it. UINT64_MAX >> shift is the
  // largest number that still fits once shifted: 2^34 - 1 with G. "16M" passes and gives 16 << 20
  // = 16777216.
  if (given->empty() || ec != std::errc{} || shift < 0 || bytes > (UINT64_MAX >> shift)) {
    throw UsageError(std::string(command) + ": --" + std::string(option) +
                     " takes a number of bytes, K, M or G after it for KiB, MiB or GiB");
  }
  return bytes << shift;
}

std::uint64_t MaxInputOf(const CommandLine& line, std::string_view command) {
  return BytesOf(line, "max-input", command).value_or(kDefaultMaxInput);
}

ToolError StreamTooLongError(std::uint64_t max_bytes) {
  return ToolError(std::string(kStandardInput) + ": longer than " + std::to_string(max_bytes) +
                   " bytes, the most the tool takes from a stream (see --max-input)");
}

ToolError PartialRecordError(const std::string& name, std::uint64_t partial_bytes,
                             std::size_t record_length) {
  return ToolError(name + ": ends in a partial record of " + std::to_string(partial_bytes) +
                   " bytes (not a whole number of " + std::to_string(record_length) +
                   "-byte records)");
}

void CheckInputFile(const fs::path& path, const char* what, bool allow_empty) {
  std::error_code ec;
  const auto status = fs::status(path, ec);
  // A missing file passes this test to get the message below, which names the kind of file; a
  // folder that may not be searched, for one, ends here.
  if (ec && ec != std::errc::no_such_file_or_directory) {
    throw ToolError(path.string() + ": " + ec.message());
  }
  if (!fs::exists(status)) {
    throw ToolError(path.string() + ": no such " + what + " (" +
                    std::make_error_code(std::errc::no_such_file_or_directory).message() + ")");
  }
  // The status is that of a link's target, so a link to a regular file passes. A FIFO is refused
  // before open, which would wait for a writer.
  if (!fs::is_regular_file(status)) throw ToolError(path.string() + ": not a regular file");
  const auto size = fs::file_size(path, ec);
  if (ec) throw ToolError(path.string() + ": " + ec.message());
  CheckLength(size, path.string(), what, allow_empty);
}

catalogue::RecordFile OpenInputFile(const fs::path& path, std::size_t record_length,
                                    const char* what, bool allow_empty, std::uint64_t max_input) {
  // Only the bare name matches: a file called "-" can still be given as "./-".
  if (path == kStandardStream) {
    catalogue::RecordFile file(StandardInputFile(max_input), record_length, kStandardInput);
    CheckLength(file.Length(), kStandardInput, what, allow_empty);
    return file;
  }
  CheckInputFile(path, what, allow_empty);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw SystemError("cannot open " + path.string());
  return catalogue::RecordFile(fd, record_length, path);
}

}  // namespace tp::catalogue_tool
