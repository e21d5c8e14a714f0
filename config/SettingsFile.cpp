// SPDX-License-Identifier: MIT
#include "config/SettingsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/NewFile.h"
#include "run/Failures.h"
#include "ui/Furniture.h"

namespace tp::config {
namespace {

namespace fs = std::filesystem;

constexpr int kEndOfData = 26;  // Ctrl-Z: nothing after it is read
constexpr int kFieldCount = 7;
// The longest line a value is read from: the forms accept 32 characters at most, a file edited
// by hand may hold more, but a line longer than this is no setting (the file is damaged).
constexpr std::size_t kLongestLine = 64 * 1024;

std::string* Field(run::Settings& s, int index) {
  std::string* fields[kFieldCount] = {&s.OwnerName,   &s.HomeDrive, &s.HomePath, &s.VisitorDrive,
                                      &s.VisitorPath, &s.AltDrive,  &s.AltPath};
  return fields[index];
}

std::string Reason(int error) {
  return std::strerror(error);
}

// Closes a descriptor when it goes out of scope (none: -1).
struct ClosedAtEnd {
  int fd;
  ~ClosedAtEnd() {
    if (fd >= 0) ::close(fd);
  }
};

// Opens TRADEPAL.CFG for reading; its descriptor, and its length then in `length`. Only a
// regular file (or a link to one) is read: anything else is refused before it is opened, and
// the open does not wait (a FIFO that took its place since is refused all the same).
int OpenSettingsFile(const fs::path& path, std::uint64_t& length) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    // No file at all is what a first run finds: the greeting answers it, nothing failed. A
    // link to nothing is there, and is a failure.
    const int error = errno;
    if (error == ENOENT && ::lstat(path.c_str(), &st) != 0) throw RouteEntry{ErrorRoute::kFirstRun};
    errno = error;
    throw SystemFileFailure("cannot open", path.string());
  }
  if (!S_ISREG(st.st_mode)) throw FileFailure("cannot open", path.string(), "not a regular file");
  ClosedAtEnd file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  if (file.fd < 0) throw SystemFileFailure("cannot open", path.string());
  if (::fstat(file.fd, &st) != 0) throw SystemFileFailure("cannot read", path.string());
  if (!S_ISREG(st.st_mode)) throw FileFailure("cannot read", path.string(), "not a regular file");
  ::fcntl(file.fd, F_SETFL, ::fcntl(file.fd, F_GETFL) & ~O_NONBLOCK);
  length = static_cast<std::uint64_t>(st.st_size);
  return std::exchange(file.fd, -1);
}

// The settings file's data, byte by byte, read whole through a small buffer: it ends at the
// length the file had when it was opened (or where a read finds it shorter) or at the first
// Ctrl-Z, and once ended it stays ended. Nothing after the seventh line is read at all.
class DataReader {
 public:
  DataReader(int fd, std::uint64_t length, const fs::path& path)
      : fd_(fd), left_(length), path_(path) {}

  // The next byte of the data, or EOF. A failed read is a FileFailure.
  int Next() {
    if (ended_ || (next_ == got_ && !Fill())) {
      ended_ = true;
      return EOF;
    }
    const int c = static_cast<unsigned char>(buffer_[next_++]);
    if (c == kEndOfData) {
      ended_ = true;
      return EOF;
    }
    return c;
  }
  // Takes back the byte that Next just gave.
  void PutBack() { --next_; }

 private:
  bool Fill() {
    while (left_ > 0) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left_, kBuffer));
      const ssize_t n = ::read(fd_, buffer_, want);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw SystemFileFailure("cannot read", path_.string());
      if (n == 0) return false;
      got_ = static_cast<std::size_t>(n);
      next_ = 0;
      left_ -= got_;
      return true;
    }
    return false;
  }

  static constexpr std::size_t kBuffer = 4096;
  int fd_;
  std::uint64_t left_;
  const fs::path& path_;
  char buffer_[kBuffer];
  std::size_t got_ = 0;
  std::size_t next_ = 0;
  bool ended_ = false;
};

// Reads one line into value; false when the data ended before the line's end. A line longer
// than kLongestLine is a FileFailure (nothing more is read).
bool ReadLine(DataReader& data, std::string& value, const fs::path& path) {
  value.clear();
  for (;;) {
    const int c = data.Next();
    if (c == EOF) return false;
    if (value.size() == kLongestLine && c != '\n' && c != '\r') {
      throw FileFailure("cannot read", path.string(), "a line is longer than 64 KiB");
    }
    if (c == '\n') return true;
    if (c == '\r') {
      const int next = data.Next();
      if (next != '\n' && next != EOF) data.PutBack();
      return true;
    }
    value += static_cast<char>(c);
  }
}

std::string FileBytes(const run::Settings& settings) {
  run::Settings copy = settings;
  std::string bytes;
  for (int i = 0; i < kFieldCount; ++i) bytes += *Field(copy, i) + "\r\n";
  return bytes;
}

// Whether the calling user may write where path is, as the kernel would judge it.
bool MayWrite(const fs::path& path, int mode = W_OK) {
  return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
}

// Where a save writes and the old file's mode, if there is one.
struct SaveTarget {
  fs::path path;
  std::optional<mode_t> old_mode;
};

// TRADEPAL.CFG as the current directory has it (a name differing only in case included), if
// writing it in place would succeed: no file at all, or a regular file (or a link to one, then
// replaced where it lives) that this user may write, in a folder this user may write.
// Anything else (a folder, FIFO or device, a link to one, a link to nothing) is a FileFailure
// and is left alone.
SaveTarget FindSaveTarget(const run::Context& ctx) {
  SaveTarget target{ctx.drives.InCurrentDir(kSettingsFileName), std::nullopt};
  const std::string name = target.path.string();
  struct stat st {};
  if (::lstat(target.path.c_str(), &st) != 0) {
    if (errno != ENOENT) throw SystemFileFailure("cannot examine", name);
  } else {
    if (S_ISLNK(st.st_mode)) {
      if (::stat(target.path.c_str(), &st) != 0) throw SystemFileFailure("cannot follow", name);
      std::error_code ec;
      fs::path resolved = fs::canonical(target.path, ec);
      if (ec) throw FileFailure("cannot follow " + name + ": " + ec.message());
      target.path = std::move(resolved);
    }
    if (!S_ISREG(st.st_mode))
      throw FileFailure("cannot replace", target.path.string(), "not a regular file");
    if (!MayWrite(target.path)) throw SystemFileFailure("cannot write", target.path.string());
    target.old_mode = static_cast<mode_t>(st.st_mode & 07777);
  }
  const fs::path folder = target.path.parent_path();
  if (!MayWrite(folder, W_OK | X_OK)) throw SystemFileFailure("cannot write in", folder.string());
  return target;
}

// Makes a rename in folder last: the folder's entry is on the disk once this returns. A file
// system that cannot sync a folder (EINVAL) has nothing more to do.
void SyncFolder(platform::FileOps& ops, const fs::path& folder) {
  const int fd = ops.Open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) throw SystemFileFailure("cannot open", folder.string());
  const int synced = ops.Fsync(fd);
  const int error = errno;
  ops.Close(fd);
  if (synced != 0 && error != EINVAL) {
    errno = error;
    throw SystemFileFailure("cannot flush", folder.string());
  }
}

// Writes bytes as the new TRADEPAL.CFG: a new file in the old one's folder (unnamed where the
// file system allows it, so that even a kill leaves nothing), written whole, flushed to the
// disk, named TRADEPAL.CFG.new, closed and renamed over the old one; then the folder is
// flushed. A failing step before the rename removes the new file, leaves the old one untouched
// and throws FileFailure.
void ReplaceSettingsFile(const run::Context& ctx, std::string_view bytes) {
  platform::FileOps& ops = ctx.file_ops;
  const SaveTarget target = FindSaveTarget(ctx);
  const fs::path folder = target.path.parent_path();
  const std::string fresh_name = (folder / kNewSettingsFileName).string();
  platform::NewFile fresh(ops, folder, kNewSettingsFileName);
  const auto fail = [&](std::string_view step, int error) {
    throw FileFailure(std::string(step) + " " + fresh_name + ": " + Reason(error));
  };

  const int fd = fresh.Create(0666);
  if (fd < 0) fail("cannot create", errno);
  // The mode of the file replaced carries over, as it would if it were written in place, but
  // never less than the owner's reading and writing, or the next load would fail again. Where
  // the file system cannot set it the new file keeps its own.
  struct stat created {};
  const mode_t mode = target.old_mode.value_or(
      ::fstat(fd, &created) == 0 ? static_cast<mode_t>(created.st_mode & 07777) : 0);
  ops.Fchmod(fd, mode | S_IRUSR | S_IWUSR);
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ops.Write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail("cannot write", n < 0 ? errno : ENOSPC);
    written += static_cast<std::size_t>(n);
  }
  if (ops.Fsync(fd) != 0) fail("cannot flush", errno);
  // A name taken by something not ours (a folder) is not removed: the link fails instead.
  if (!fresh.Name()) fail("cannot create", errno);
  if (!fresh.Close()) fail("cannot close", errno);
  if (!fresh.RenameOver(target.path)) fail("cannot rename", errno);
  SyncFolder(ops, folder);
}

struct GreetingLine {
  int row;
  int column;
  ui::Colour colour;
  const char* text;
};

constexpr GreetingLine kGreeting[] = {
    {12, 37, {31, 2}, "  HELLO"},
    {14, 19, {11, 2}, "TRADEPAL Has Determined That It Has Not Yet  "},
    {16, 18, {11, 2}, "               Been Installed                "},
};

}  // namespace

void LoadSettings(run::Context& ctx) {
  ctx.Install(ErrorRoute::kFirstRun);
  const fs::path path = ctx.drives.InCurrentDir(kSettingsFileName);
  std::uint64_t length = 0;
  const ClosedAtEnd file{OpenSettingsFile(path, length)};
  DataReader data(file.fd, length, path);
  for (int i = 0; i < kFieldCount; ++i) {
    if (!ReadLine(data, *Field(ctx.run.settings, i), path)) {
      throw FileFailure("cannot read", path.string(), "it ends before its seventh line");
    }
  }
}

void SaveSettings(run::Context& ctx) {
  ctx.Install(ErrorRoute::kFileErrorWithDiscard);
  ReplaceSettingsFile(ctx, FileBytes(ctx.run.settings));
}

void RemoveLeftoverSave(run::Context& ctx) {
  const fs::path settings = ctx.drives.InCurrentDir(kSettingsFileName);
  std::error_code ec;
  const fs::path file = fs::canonical(settings, ec);
  ctx.file_ops.Unlink(((ec ? settings : file).parent_path() / kNewSettingsFileName).c_str());
}

void FirstRunRoute(run::Context& ctx) {
  ui::Screen& screen = ctx.screen;
  ui::DrawTitleScreen(screen);
  screen.SetColour(11, 2);
  ui::DrawDialogWindow(screen);
  for (const GreetingLine& line : kGreeting) {
    screen.Locate(line.row, line.column);
    screen.SetColour(line.colour.fg, line.colour.bg);
    screen.PrintText(line.text, ui::kLineEnd);
  }
  screen.Locate(18, 18);
  screen.SetColour(31, 2);
  screen.PrintText("Please Wait.... ");
  screen.SetColour(15, 2);
  screen.PrintText("Creating Default Config File ", ui::kLineEnd);

  try {
    ReplaceSettingsFile(ctx, FileBytes(run::DefaultSettings()));
  } catch (const FileFailure& failure) {
    // A failure is already being handled: there is no route left to take this one.
    throw FatalFailure(std::string("cannot write the default settings file (") + failure.what() +
                       ")");
  }

  screen.Locate(18, 18);
  screen.SetColour(15, 2);
  screen.PrintText("Default Config File Created...  ");
  screen.SetColour(31, 2);
  screen.PrintText("Press Any Key", ui::kLineEnd);
  screen.WaitKey();
  throw RestartRequest{0};
}

}  // namespace tp::config
