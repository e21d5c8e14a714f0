// SPDX-License-Identifier: MIT
#include "catalogue_tool/sources/ReaderProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>

#include "catalogue_tool/ToolError.h"
#include "catalogue_tool/files/InputFile.h"
#include "catalogue_tool/sources/DiskImage.h"
#include "catalogue_tool/sources/LibArchive.h"
#include "catalogue_tool/sources/SleuthKit.h"

namespace tp::catalogue_tool {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kLimitVariable = "TRADEPAL_READ_LIMIT";
constexpr double kDefaultLimitSeconds = 20;
// The child writes what it has gathered at least this often, so that a long walk is seen to go on.
constexpr auto kAliveEvery = std::chrono::milliseconds(500);
constexpr std::size_t kFlushBytes = 32 * 1024;
// No message is longer: names, descriptions and paths are short.
constexpr std::uint32_t kMostPayload = 1 << 20;
constexpr std::size_t kHeaderBytes = 5;

enum Kind : char {
  kImage = 'I',   // the file holds a disk image: its disks follow
  kNone = 'N',    // the file holds none
  kFailed = 'E',  // a ToolError: its status and text
  kDisk = 'D',
  kFile = 'F',
  kNote = 'O',
  kEnd = 'Z',    // every disk handed over
  kAlive = 'H',  // nothing but the news that the reading goes on
};

void PutNumber(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

void PutText(std::string& out, std::string_view text) {
  PutNumber(out, text.size(), 4);
  out += text;
}

// The fields of a message's payload, in order.
class Fields {
 public:
  explicit Fields(std::string_view payload) : rest_(payload) {}
  std::uint64_t Number(int bytes) {
    Need(static_cast<std::size_t>(bytes));
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
      value = (value << 8) | static_cast<unsigned char>(rest_[static_cast<std::size_t>(i)]);
    }
    rest_.remove_prefix(static_cast<std::size_t>(bytes));
    return value;
  }
  std::string Text() {
    const auto length = static_cast<std::size_t>(Number(4));
    Need(length);
    std::string text(rest_.substr(0, length));
    rest_.remove_prefix(length);
    return text;
  }

 private:
  void Need(std::size_t bytes) const {
    if (rest_.size() < bytes) throw ToolError("the image's reader sent a broken message");
  }
  std::string_view rest_;
};

// The child's end of the pipe: messages gathered, written when they are many or a while has
// passed. A write that fails (the tool is gone) ends the child.
class ChildChannel {
 public:
  explicit ChildChannel(int fd) : fd_(fd) {}

  void Send(Kind kind, std::string_view payload = {}) {
    buffer_ += static_cast<char>(kind);
    PutNumber(buffer_, payload.size(), 4);
    buffer_ += payload;
    if (buffer_.size() >= kFlushBytes || Due()) Flush();
  }
  void Alive() {
    if (Due()) Send(kAlive);
  }
  void Flush() {
    for (std::size_t done = 0; done < buffer_.size();) {
      const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) ::_exit(1);
      done += static_cast<std::size_t>(n);
    }
    buffer_.clear();
    last_ = Clock::now();
  }

 private:
  bool Due() const { return Clock::now() - last_ >= kAliveEvery; }

  int fd_;
  std::string buffer_;
  Clock::time_point last_ = Clock::now();
};

ChildChannel* g_channel = nullptr;  // set in the child only

class ChildSink : public RecordSink {
 public:
  explicit ChildSink(ChildChannel& channel) : channel_(channel) {}
  void Disk(const Cp437Text& name, const std::string& where) override {
    std::string payload;
    PutText(payload, name.bytes);
    PutNumber(payload, name.all_mapped ? 1 : 0, 1);
    PutText(payload, where);
    channel_.Send(kDisk, payload);
  }
  void File(const FoundFile& file) override {
    std::string payload;
    PutText(payload, file.name.bytes);
    PutNumber(payload, file.name.all_mapped ? 1 : 0, 1);
    PutNumber(payload, file.size, 8);
    PutText(payload, file.description);
    PutText(payload, file.where);
    channel_.Send(kFile, payload);
  }
  void Note(const std::string& message) override { channel_.Send(kNote, message); }

 private:
  ChildChannel& channel_;
};

std::string Cut(std::string text) {
  if (text.size() > kMostPayload / 2) text.resize(kMostPayload / 2);
  return text;
}

[[noreturn]] void RunChild(int fd, pid_t parent, std::unique_ptr<HostFile> file,
                           const std::string& shown, const std::string& file_name,
                           const SourceOptions& options) {
  // The tool's handlers would remove its temporary files: they are the tool's, not the child's.
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
    struct sigaction old {};
    if (::sigaction(signal_number, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) {
      ::signal(signal_number, SIG_DFL);
    }
  }
  // A tool that ends takes its reader with it.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(1);
  ChildChannel channel(fd);
  g_channel = &channel;
  try {
    const std::unique_ptr<RecordSource> source =
        OpenDiskImageInProcess(std::move(file), shown, file_name, options);
    if (source) {
      channel.Send(kImage);
      ChildSink sink(channel);
      source->Read(sink);
      channel.Send(kEnd);
    } else {
      channel.Send(kNone);
    }
  } catch (const ToolError& error) {
    std::string payload;
    PutNumber(payload, static_cast<std::uint64_t>(error.status), 4);
    PutText(payload, Cut(error.what()));
    channel.Send(kFailed, payload);
  } catch (const std::exception& error) {
    std::string payload;
    PutNumber(payload, kExitFailure, 4);
    PutText(payload, Cut(shown + ": " + error.what()));
    channel.Send(kFailed, payload);
  }
  channel.Flush();
  ::_exit(0);
}

std::chrono::milliseconds ReadLimit() {
  const char* text = std::getenv(kLimitVariable);
  double seconds = kDefaultLimitSeconds;
  if (text != nullptr && *text != '\0') {
    char* end = nullptr;
    const double given = std::strtod(text, &end);
    if (*end == '\0' && given > 0 && given < 1e6) seconds = given;
  }
  return std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000));
}

// True while the process waits in the kernel for a device (state D): a slow or failing drive,
// not a reader gone astray.
bool WaitsForDevice(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'D';
}

// The tool's end of the pipe, and the child.
class ReaderChild {
 public:
  ReaderChild(pid_t pid, int fd, std::string shown, std::string what)
      : pid_(pid), fd_(fd), shown_(std::move(shown)), what_(std::move(what)) {}
  ~ReaderChild() {
    ::close(fd_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      Reap();
    }
  }
  ReaderChild(const ReaderChild&) = delete;
  ReaderChild& operator=(const ReaderChild&) = delete;

  // The next message, its payload in payload. ToolError when the child overruns the bound or
  // ends without its last message.
  Kind Next(std::string& payload) {
    while (!Whole()) Fill();
    const auto kind = static_cast<Kind>(buffer_[begin_]);
    const std::uint32_t length = Length();
    payload.assign(buffer_, begin_ + kHeaderBytes, length);
    begin_ += kHeaderBytes + length;
    return kind;
  }

  // After the last message: the child ends.
  void Finish() {
    Reap();
    pid_ = -1;
  }

  ToolError Damaged(const std::string& how) const {
    return ToolError(shown_ + ": damaged " + what_ + ": " + how);
  }

 private:
  std::uint32_t Length() const {
    std::uint32_t length = 0;
    for (int i = 4; i >= 1; --i) {
      length =
          (length << 8) | static_cast<unsigned char>(buffer_[begin_ + static_cast<std::size_t>(i)]);
    }
    return length;
  }
  bool Whole() const {
    if (buffer_.size() - begin_ < kHeaderBytes) return false;
    const std::uint32_t length = Length();
    if (length > kMostPayload) throw Damaged("the reader sent a broken message");
    return buffer_.size() - begin_ >= kHeaderBytes + length;
  }

  void Fill() {
    if (begin_ > 0) {
      buffer_.erase(0, begin_);
      begin_ = 0;
    }
    const auto limit = ReadLimit();
    auto deadline = Clock::now() + limit;
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      pollfd ready{fd_, POLLIN, 0};
      const int got = ::poll(&ready, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0)
        throw ToolError(shown_ + ": cannot wait for the image's reader: " + SystemReason());
      if (got == 0) {
        if (WaitsForDevice(pid_)) {
          deadline = Clock::now() + limit;
          continue;
        }
        throw Damaged("the reader did not finish");
      }
      char block[64 * 1024];
      const ssize_t n = ::read(fd_, block, sizeof block);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0)
        throw ToolError(shown_ + ": cannot read from the image's reader: " + SystemReason());
      if (n == 0) throw Damaged(Ended());
      buffer_.append(block, static_cast<std::size_t>(n));
      return;
    }
  }

  // How a child that closed its pipe before its last message ended.
  std::string Ended() {
    const int status = Reap();
    pid_ = -1;
    if (WIFSIGNALED(status)) {
      return "the reader ended on signal " + std::to_string(WTERMSIG(status)) + " (" +
             ::strsignal(WTERMSIG(status)) + ")";
    }
    return "the reader ended without an answer";
  }

  int Reap() const {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
  }

  pid_t pid_;
  int fd_;
  std::string shown_, what_;
  std::string buffer_;
  std::size_t begin_ = 0;
};

ToolError Failure(const std::string& payload) {
  Fields fields(payload);
  const auto status = static_cast<int>(fields.Number(4));
  return ToolError(fields.Text(), status);
}

// The disks of an image as its child finds them.
class ChildSource : public RecordSource {
 public:
  explicit ChildSource(std::unique_ptr<ReaderChild> child) : child_(std::move(child)) {}

  void Read(RecordSink& sink) override {
    std::string payload;
    for (;;) {
      const Kind kind = child_->Next(payload);
      Fields fields(payload);
      switch (kind) {
        case kDisk: {
          Cp437Text name{fields.Text(), true};
          name.all_mapped = fields.Number(1) != 0;
          sink.Disk(name, fields.Text());
          break;
        }
        case kFile: {
          FoundFile file;
          file.name.bytes = fields.Text();
          file.name.all_mapped = fields.Number(1) != 0;
          file.size = fields.Number(8);
          file.description = fields.Text();
          file.where = fields.Text();
          sink.File(file);
          break;
        }
        case kNote:
          sink.Note(payload);
          break;
        case kAlive:
          break;
        case kEnd:
          child_->Finish();
          return;
        case kFailed:
          child_->Finish();
          throw Failure(payload);
        default:
          throw child_->Damaged("the reader sent a broken message");
      }
    }
  }

 private:
  std::unique_ptr<ReaderChild> child_;
};

// What the image seems to hold, for a reader that never answers.
std::string SeemsToHold(HostFile& file) {
  char magic[5] = {};
  constexpr std::uint64_t kIsoMagicAt = 16 * 2048 + 1;
  try {
    if (file.ReadAt(kIsoMagicAt, magic) == sizeof magic && std::memcmp(magic, "CD001", 5) == 0) {
      return "ISO 9660 file system";
    }
  } catch (const ToolError&) {
  }
  return "disk image";
}

}  // namespace

void ReaderGoesOn() {
  if (g_channel) g_channel->Alive();
}

std::unique_ptr<RecordSource> OpenDiskImage(std::unique_ptr<HostFile> file, std::string shown,
                                            const std::string& file_name,
                                            const SourceOptions& options) {
  if (file->Size() == 0) return nullptr;
  // Loaded here, once, so that every child has them without loading them again; a missing one
  // is named by the child where the reading needs it.
  RequireLibrary(Tsk, file->Name());
  if (options.descriptions) {
    try {
      LibArchive();
    } catch (const ToolError&) {
    }
  }
  const std::string what = SeemsToHold(*file);
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    throw ToolError(shown + ": cannot start the image's reader: " + SystemReason());
  }
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    const std::string reason = SystemReason();
    ::close(ends[0]);
    ::close(ends[1]);
    throw ToolError(shown + ": cannot start the image's reader: " + reason);
  }
  if (pid == 0) {
    ::close(ends[0]);
    RunChild(ends[1], parent, std::move(file), shown, file_name, options);
  }
  ::close(ends[1]);
  file.reset();
  auto child = std::make_unique<ReaderChild>(pid, ends[0], shown, what);
  std::string payload;
  switch (child->Next(payload)) {
    case kNone:
      child->Finish();
      return nullptr;
    case kImage:
      return std::make_unique<ChildSource>(std::move(child));
    case kFailed:
      child->Finish();
      throw Failure(payload);
    default:
      throw child->Damaged("the reader sent a broken message");
  }
}

}  // namespace tp::catalogue_tool
