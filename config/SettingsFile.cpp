#include "config/SettingsFile.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "ui/Furniture.h"

namespace tp::config {
namespace {

namespace fs = std::filesystem;

constexpr int kEndOfData = 26;  // Ctrl-Z: nothing after it is read
constexpr int kFieldCount = 7;

std::string* Field(run::Settings& s, int index) {
  std::string* fields[kFieldCount] = {&s.OwnerName,   &s.HomeDrive, &s.HomePath, &s.VisitorDrive,
                                      &s.VisitorPath, &s.AltDrive,  &s.AltPath};
  return fields[index];
}

std::string Reason(int error) {
  return std::strerror(error);
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using InputFile = std::unique_ptr<std::FILE, FileCloser>;

// The settings file's data, byte by byte: it ends at the physical end or at the first Ctrl-Z,
// and once ended it stays ended.
class DataReader {
 public:
  explicit DataReader(std::FILE* file) : file_(file) {}

  // The next byte of the data, or EOF.
  int Next() {
    if (ended_) return EOF;
    const int c = std::getc(file_);
    if (c == EOF && std::ferror(file_))
      throw FileFailure("cannot read " + std::string(kSettingsFileName));
    if (c == EOF || c == kEndOfData) {
      ended_ = true;
      return EOF;
    }
    return c;
  }
  void PutBack(int c) { std::ungetc(c, file_); }

 private:
  std::FILE* file_;
  bool ended_ = false;
};

// Reads one line into value; false when the data ended before the line's end.
bool ReadLine(DataReader& data, std::string& value) {
  value.clear();
  for (;;) {
    const int c = data.Next();
    if (c == EOF) return false;
    if (c == '\n') return true;
    if (c == '\r') {
      const int next = data.Next();
      if (next != '\n' && next != EOF) data.PutBack(next);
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

// Where the file is written: TRADEPAL.CFG as the current directory has it (a name differing
// only in case included). A symbolic link is written through, as the program always did, so
// the new file goes beside the file it points to.
fs::path SaveTarget(const run::Context& ctx) {
  fs::path target = ctx.drives.InCurrentDir(kSettingsFileName);
  std::error_code ec;
  if (fs::is_symlink(target, ec)) {
    fs::path resolved = fs::weakly_canonical(target, ec);
    if (!ec) target = std::move(resolved);
  }
  return target;
}

// Writes bytes as the new TRADEPAL.CFG: a new file beside the old one, written whole, flushed
// to the disk, closed and renamed over it. Any failing step removes the new file, leaves the
// old one untouched and throws FileFailure.
void ReplaceSettingsFile(const run::Context& ctx, std::string_view bytes) {
  platform::FileOps& ops = ctx.file_ops;
  const fs::path target = SaveTarget(ctx);
  const fs::path fresh = target.parent_path() / kNewSettingsFileName;
  const auto fail = [&](std::string_view step, int error) {
    ops.Unlink(fresh.c_str());
    throw FileFailure(std::string(step) + " " + fresh.string() + ": " + Reason(error));
  };

  ops.Unlink(fresh.c_str());  // a leftover of an interrupted save; O_EXCL keeps links out
  const int fd = ops.Open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    // Nothing of ours stands at that name: a failed create must not remove what is there.
    throw FileFailure("cannot create " + fresh.string() + ": " + Reason(errno));
  }
  // The permissions of the file replaced carry over, as they would if it were written in
  // place. Where the file system cannot set them the new file keeps its own.
  std::error_code ec;
  const fs::file_status old_status = fs::status(target, ec);
  if (!ec && fs::is_regular_file(old_status)) {
    ops.Fchmod(fd, static_cast<mode_t>(old_status.permissions() & fs::perms::mask));
  }
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ops.Write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : ENOSPC;
      ops.Close(fd);
      fail("cannot write", error);
    }
    written += static_cast<std::size_t>(n);
  }
  if (ops.Fsync(fd) != 0) {
    const int error = errno;
    ops.Close(fd);
    fail("cannot flush", error);
  }
  if (ops.Close(fd) != 0) fail("cannot close", errno);
  if (ops.Rename(fresh.c_str(), target.c_str()) != 0) fail("cannot rename", errno);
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
  InputFile file(std::fopen(path.c_str(), "rb"));
  if (!file) throw FileFailure("cannot open " + path.string() + ": " + Reason(errno));
  DataReader data(file.get());
  for (int i = 0; i < kFieldCount; ++i) {
    if (!ReadLine(data, *Field(ctx.run.settings, i))) {
      throw FileFailure(path.string() + " ends before its seventh line");
    }
  }
}

void SaveSettings(run::Context& ctx) {
  ctx.Install(ErrorRoute::kFileErrorWithDiscard);
  ReplaceSettingsFile(ctx, FileBytes(ctx.run.settings));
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
