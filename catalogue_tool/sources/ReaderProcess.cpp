// SPDX-License-Identifier: MIT
#include "catalogue_tool/sources/ReaderProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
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
  kWarning = 'W',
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
    PutNumber(payload, file.sums.sums ? 1 : 0, 1);
    if (file.sums.sums) {
      PutNumber(payload, file.sums.sums->crc32, 4);
      payload.append(file.sums.sums->sha1.begin(), file.sums.sums->sha1.end());
    }
    PutText(payload, file.sums.date);
    PutText(payload, file.unread);
    channel_.Send(kFile, payload);
  }
  void Note(const std::string& message) override { channel_.Send(kNote, message); }
  void Warning(const std::string& message) override { channel_.Send(kWarning, message); }

 private:
  ChildChannel& channel_;
};

std::string Cut(std::string text) {
  if (text.size() > kMostPayload / 2) text.resize(kMostPayload / 2);
  return text;
}

// What the tool asks of its reader: one image, its descriptor passed along.
struct Request {
  std::unique_ptr<HostFile> file;
  std::string shown, file_name;
  SourceOptions options;
};

// The next request, or none when the tool has closed its end.
std::optional<Request> Receive(int socket) {
  char head[4];
  char control[CMSG_SPACE(sizeof(int))] = {};
  iovec part{head, sizeof head};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t got = 0;
  while ((got = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
  }
  if (got <= 0) return std::nullopt;
  const cmsghdr* passed = CMSG_FIRSTHDR(&message);
  if (!passed || passed->cmsg_type != SCM_RIGHTS) ::_exit(1);
  int fd = -1;
  std::memcpy(&fd, CMSG_DATA(passed), sizeof fd);
  // The rest of the head, then the payload.
  std::string bytes(head, static_cast<std::size_t>(got));
  auto more = [&](std::size_t wanted) {
    while (bytes.size() < wanted) {
      char block[4096];
      const ssize_t n = ::read(socket, block, std::min(sizeof block, wanted - bytes.size()));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) ::_exit(1);
      bytes.append(block, static_cast<std::size_t>(n));
    }
  };
  more(4);
  Fields length(bytes);
  const auto payload = static_cast<std::size_t>(length.Number(4));
  if (payload > kMostPayload) ::_exit(1);
  more(4 + payload);
  Fields fields(std::string_view(bytes).substr(4));
  Request request;
  const std::string name = fields.Text();
  SectorLayout layout;
  layout.sector_bytes = static_cast<std::size_t>(fields.Number(4));
  layout.user_at = static_cast<std::size_t>(fields.Number(4));
  layout.user_bytes = static_cast<std::size_t>(fields.Number(4));
  layout.start = fields.Number(8);
  layout.sectors = fields.Number(8);
  request.file = std::make_unique<HostFile>(fd, name, layout);
  request.shown = fields.Text();
  request.file_name = fields.Text();
  request.options.disk_naming = fields.Number(1) != 0 ? DiskNaming::kFile : DiskNaming::kLabel;
  request.options.descriptions = fields.Number(1) != 0;
  request.options.all_files = fields.Number(1) != 0;
  request.options.strict = fields.Number(1) != 0;
  request.options.sums = fields.Number(1) != 0;
  return request;
}

// One image read, its disks and files sent, its last message written out.
void ReadOne(ChildChannel& channel, Request request) {
  try {
    const std::unique_ptr<RecordSource> source = OpenDiskImageInProcess(
        std::move(request.file), request.shown, request.file_name, request.options);
    if (source) {
      // Said at once: the tool may open its next source meanwhile, while this one is read.
      channel.Send(kImage);
      channel.Flush();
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
    PutText(payload, Cut(request.shown + ": " + error.what()));
    channel.Send(kFailed, payload);
  }
  channel.Flush();
}

// The reader process: image after image, as the tool asks, until it closes its end.
[[noreturn]] void Serve(int socket, pid_t parent) {
  // The tool's handlers would remove its temporary files: they are the tool's, not the reader's.
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
    struct sigaction old {};
    if (::sigaction(signal_number, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) {
      ::signal(signal_number, SIG_DFL);
    }
  }
  // A tool that ends takes its reader with it.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(1);
  // None of the tool's descriptors but its standard error: a pipe or FIFO it holds open ends
  // when the tool closes it, not when its reader does.
  constexpr int kSocket = 3;
  if (socket != kSocket && ::dup2(socket, kSocket) != kSocket) ::_exit(1);
  socket = kSocket;
  ::close_range(kSocket + 1, ~0U, 0);
  if (const int null = ::open("/dev/null", O_RDWR); null >= 0) {
    ::dup2(null, 0);
    ::dup2(null, 1);
    if (null > kSocket) ::close(null);
  }
  ChildChannel channel(socket);
  g_channel = &channel;
  while (std::optional<Request> request = Receive(socket)) ReadOne(channel, std::move(*request));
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

// The reader process and the tool's end of its socket.
class Reader {
 public:
  // Starts one. ToolError naming shown when the system cannot.
  explicit Reader(const std::string& shown) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
      throw ToolError(shown + ": cannot start the image reader: " + SystemReason());
    }
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ < 0) {
      const std::string reason = SystemReason();
      ::close(ends[0]);
      ::close(ends[1]);
      throw ToolError(shown + ": cannot start the image reader: " + reason);
    }
    if (pid_ == 0) {
      ::close(ends[0]);
      Serve(ends[1], parent);
    }
    ::close(ends[1]);
    fd_ = ends[0];
  }
  ~Reader() {
    ::close(fd_);
    ::kill(pid_, SIGKILL);
    Reap();
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Asks for the image in file.
  void Ask(const HostFile& file, const std::string& shown, const std::string& file_name,
           const SourceOptions& options) {
    std::string payload;
    PutText(payload, file.Name());
    const SectorLayout& layout = file.Layout();
    PutNumber(payload, layout.sector_bytes, 4);
    PutNumber(payload, layout.user_at, 4);
    PutNumber(payload, layout.user_bytes, 4);
    PutNumber(payload, layout.start, 8);
    PutNumber(payload, layout.sectors, 8);
    PutText(payload, shown);
    PutText(payload, file_name);
    PutNumber(payload, options.disk_naming == DiskNaming::kFile ? 1 : 0, 1);
    PutNumber(payload, options.descriptions ? 1 : 0, 1);
    PutNumber(payload, options.all_files ? 1 : 0, 1);
    PutNumber(payload, options.strict ? 1 : 0, 1);
    PutNumber(payload, options.sums ? 1 : 0, 1);
    std::string bytes;
    PutNumber(bytes, payload.size(), 4);
    bytes += payload;
    const int fd = file.Descriptor();
    char control[CMSG_SPACE(sizeof(int))] = {};
    iovec part{bytes.data(), bytes.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* passed = CMSG_FIRSTHDR(&message);
    passed->cmsg_level = SOL_SOCKET;
    passed->cmsg_type = SCM_RIGHTS;
    passed->cmsg_len = CMSG_LEN(sizeof fd);
    std::memcpy(CMSG_DATA(passed), &fd, sizeof fd);
    ssize_t sent = 0;
    while ((sent = ::sendmsg(fd_, &message, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    for (auto done = static_cast<std::size_t>(std::max<ssize_t>(sent, 0));
         sent >= 0 && done < bytes.size();) {
      sent = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (sent < 0 && errno == EINTR) sent = 0;
      if (sent > 0) done += static_cast<std::size_t>(sent);
    }
    if (sent < 0)
      throw ToolError(shown + ": cannot hand the image to its reader: " + SystemReason());
  }

  // The next message, its payload in payload. ToolError (damaged, as what says the image
  // seems to be) when the reader overruns the bound or ends without its last message.
  Kind Next(std::string& payload, const std::string& shown, const std::string& what) {
    while (!Whole(shown, what)) Fill(shown, what);
    const auto kind = static_cast<Kind>(buffer_[begin_]);
    const std::uint32_t length = Length();
    payload.assign(buffer_, begin_ + kHeaderBytes, length);
    begin_ += kHeaderBytes + length;
    return kind;
  }

 private:
  static ToolError Damaged(const std::string& shown, const std::string& what,
                           const std::string& how) {
    return ToolError(shown + ": damaged " + what + ": " + how);
  }

  std::uint32_t Length() const {
    std::uint32_t length = 0;
    for (std::size_t i = 4; i >= 1; --i) {
      length = (length << 8) | static_cast<unsigned char>(buffer_[begin_ + i]);
    }
    return length;
  }
  bool Whole(const std::string& shown, const std::string& what) const {
    if (buffer_.size() - begin_ < kHeaderBytes) return false;
    const std::uint32_t length = Length();
    if (length > kMostPayload) throw Damaged(shown, what, "the reader sent a broken message");
    return buffer_.size() - begin_ >= kHeaderBytes + length;
  }

  void Fill(const std::string& shown, const std::string& what) {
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
      if (got < 0) {
        throw ToolError(shown + ": cannot wait for the image reader: " + SystemReason());
      }
      if (got == 0) {
        if (WaitsForDevice(pid_)) {
          deadline = Clock::now() + limit;
          continue;
        }
        throw Damaged(shown, what, "the reader did not finish");
      }
      char block[64 * 1024];
      const ssize_t n = ::read(fd_, block, sizeof block);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        throw ToolError(shown + ": cannot read from the image reader: " + SystemReason());
      }
      if (n == 0) throw Damaged(shown, what, Ended());
      buffer_.append(block, static_cast<std::size_t>(n));
      return;
    }
  }

  // How a reader that closed its end before its last message ended.
  std::string Ended() {
    const int status = Reap();
    if (WIFSIGNALED(status)) {
      return "the reader ended on signal " + std::to_string(WTERMSIG(status)) + " (" +
             ::strsignal(WTERMSIG(status)) + ")";
    }
    return "the reader ended without an answer";
  }

  int Reap() {
    if (reaped_) return status_;
    while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    return status_;
  }

  pid_t pid_ = -1;
  int fd_ = -1;
  std::string buffer_;
  std::size_t begin_ = 0;
  bool reaped_ = false;
  int status_ = 0;
};

// The reader between two images: the next one is handed to it rather than to a new process.
std::unique_ptr<Reader>& IdleReader() {
  static std::unique_ptr<Reader> reader;
  return reader;
}

// A reader whose image is over, kept for the next (or ended, when one is kept already).
void GiveBack(std::unique_ptr<Reader> reader) {
  if (!IdleReader()) IdleReader() = std::move(reader);
}

ToolError Failure(const std::string& payload) {
  Fields fields(payload);
  const auto status = static_cast<int>(fields.Number(4));
  return ToolError(fields.Text(), status);
}

// The disks of an image as its reader finds them.
class ChildSource : public RecordSource {
 public:
  ChildSource(std::unique_ptr<Reader> reader, std::string shown, std::string what)
      : reader_(std::move(reader)), shown_(std::move(shown)), what_(std::move(what)) {}

  void Read(RecordSink& sink) override {
    if (!reader_) throw ToolError(shown_ + ": read twice");
    std::string payload;
    for (;;) {
      const Kind kind = reader_->Next(payload, shown_, what_);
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
          if (fields.Number(1) != 0) {
            ContentSums sums;
            sums.crc32 = static_cast<std::uint32_t>(fields.Number(4));
            for (std::uint8_t& byte : sums.sha1) byte = static_cast<std::uint8_t>(fields.Number(1));
            file.sums.sums = sums;
          }
          file.sums.date = fields.Text();
          file.unread = fields.Text();
          sink.File(file);
          break;
        }
        case kNote:
          sink.Note(payload);
          break;
        case kWarning:
          sink.Warning(payload);
          break;
        case kAlive:
          break;
        case kEnd:
          GiveBack(std::move(reader_));
          return;
        case kFailed:
          GiveBack(std::move(reader_));
          throw Failure(payload);
        default:
          throw ToolError(shown_ + ": damaged " + what_ + ": the reader sent a broken message");
      }
    }
  }

 private:
  std::unique_ptr<Reader> reader_;  // ended with the source when its image is not over
  std::string shown_, what_;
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
  std::unique_ptr<Reader> reader = std::move(IdleReader());
  try {
    if (!reader) reader = std::make_unique<Reader>(shown);
    reader->Ask(*file, shown, file_name, options);
  } catch (const ToolError&) {
    // A reader that ended while it waited (killed from outside): a new one.
    reader = std::make_unique<Reader>(shown);
    reader->Ask(*file, shown, file_name, options);
  }
  file.reset();  // the reader has its own descriptor of it
  std::string payload;
  Kind first = kAlive;
  while (first == kAlive) first = reader->Next(payload, shown, what);
  switch (first) {
    case kNone:
      GiveBack(std::move(reader));
      return nullptr;
    case kImage:
      return std::make_unique<ChildSource>(std::move(reader), std::move(shown), what);
    case kFailed:
      GiveBack(std::move(reader));
      throw Failure(payload);
    default:
      throw ToolError(shown + ": damaged " + what + ": the reader sent a broken message");
  }
}

}  // namespace tp::catalogue_tool
