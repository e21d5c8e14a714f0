// SPDX-License-Identifier: MIT
// tradepal-catalogue where the places around it are hostile: names planted at its outputs,
// outputs that name its own sources, closed standard streams, folders that change under the
// walk, ZIPs that unpack to far more than they hold. Each run that could hang has a time bound.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/StandardStreams.h"
#include "support/AsNobody.h"
#include "support/DiskImages.h"
#include "support/SmallTmpfs.h"
#include "support/TempDir.h"
#include "support/ToolProcess.h"
#include "support/ToolRun.h"

namespace tp {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::RunTool;
using test::ToolRun;
using test::WriteFile;

constexpr auto kBound = std::chrono::seconds(60);

// The tool run as a process in dir, within kBound (a hang fails the test).
struct Ran {
  int status = -1;
  std::string err;
};
Ran RunBounded(const fs::path& dir, const std::vector<std::string>& args) {
  test::ToolProcess run(dir, args);
  const std::optional<int> status = run.WaitAtMost(kBound);
  EXPECT_TRUE(status) << "the tool hung";
  return {status.value_or(-1), run.Err()};
}

// The tool with the standard descriptors in closed left closed (the others: stdin /dev/null,
// stdout dir/.stdout, stderr dir/.stderr), within kBound; its exit status.
int RunWithClosed(const fs::path& dir, const std::vector<std::string>& args,
                  const std::set<int>& closed) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(".stdout", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(".stderr", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    for (const int fd : {in, out, err}) {
      if (fd > 2) ::close(fd);
    }
    for (const int fd : closed) ::close(fd);
    std::vector<char*> argv{const_cast<char*>(TRADEPAL_CATALOGUE_BINARY)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  int wait_status = 0;
  while (::waitpid(pid, &wait_status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &wait_status, 0);
      ADD_FAILURE() << "the tool hung";
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A folder of two files, and what build makes of it.
struct Collection {
  test::TempDir dir;
  fs::path disk = dir / "disk";
  Collection() {
    fs::create_directories(disk / "sub");
    WriteFile(disk / "A.TXT", "a");
    WriteFile(disk / "sub/B.TXT", "bb");
  }
};

// Every output goes by one rule: its name is replaced, never followed; a link there gives way
// (with --force where the command asks for it), a FIFO or a device there is refused at once,
// before any source is read.
TEST(HostilePlaces, AnOutputsNameIsReplacedNeverFollowedOrOpened) {
  Collection c;
  const fs::path& dir = c.dir.path();
  WriteFile(dir / "listing.txt", "A.ZIP | D | 5 |\n");
  ASSERT_EQ(
      RunTool({"import", (dir / "listing.txt").string(), "-o", (dir / "home.dta").string()}).status,
      0);
  const std::string disk = c.disk.string(), listing = (dir / "listing.txt").string(),
                    home = (dir / "home.dta").string();
  struct Command {
    const char* name;
    std::vector<std::string> args;  // the output's name is added after these
    bool asks_force;
  };
  const Command commands[] = {
      {"build", {"build", disk, "-o"}, true},
      {"import", {"import", listing, "-o"}, true},
      {"sort", {"sort", home, "-o"}, false},
      {"compare --conflicts", {"compare", home, home, "--out", dir.string(), "--conflicts"}, false},
  };
  for (const Command& command : commands) {
    SCOPED_TRACE(command.name);
    const fs::path at = dir / "shared/out";
    fs::remove_all(dir / "shared");
    fs::create_directories(dir / "shared");
    WriteFile(dir / "victim.txt", "victim");
    std::vector<std::string> args = command.args;
    args.push_back(at.string());
    std::vector<std::string> forced = args;
    if (command.asks_force) forced.push_back("-f");

    // A link to a file, and one to nothing: the link goes, what it names is never touched.
    for (const fs::path& target : {dir / "victim.txt", dir / "nowhere"}) {
      fs::remove(at);
      fs::create_symlink(target, at);
      if (command.asks_force) {
        const ToolRun asked = RunTool(args);
        EXPECT_EQ(asked.status, 1);
        EXPECT_TRUE(Has(asked.err, at.string() + " exists (a symbolic link); give --force"))
            << asked.err;
        EXPECT_TRUE(fs::is_symlink(at));
      }
      const ToolRun replaced = RunTool(forced);
      EXPECT_EQ(replaced.status, 0) << replaced.err;
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(at)));
      EXPECT_EQ(ReadFile(dir / "victim.txt"), "victim");
      EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "nowhere")));
    }

    // A FIFO nothing reads, or a device: refused without being opened, nothing else said.
    for (const bool fifo : {true, false}) {
      fs::remove(at);
      if (fifo) {
        ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
      } else if (::mknod(at.c_str(), S_IFCHR | 0600, ::makedev(1, 7)) != 0) {  // as /dev/full
        continue;                                                              // not root
      }
      const Ran refused = RunBounded(dir, forced);
      EXPECT_EQ(refused.status, 1);
      EXPECT_EQ(refused.err, "tradepal-catalogue: cannot replace " + at.string() +
                                 ": not a regular file or a symbolic link\n");
      EXPECT_EQ(fs::status(at).type(), fifo ? fs::file_type::fifo : fs::file_type::character);
    }
  }
}

// An output that is one of the sources, or a file in a folder source, is refused before anything
// is read or written; the source stays as it was.
TEST(HostilePlaces, AnOutputThatIsASourceOrInOneIsRefused) {
  Collection c;
  const fs::path& dir = c.dir.path();
  WriteFile(dir / "games.img", std::string(4096, 'x'));
  fs::create_symlink(dir / "games.img", dir / "link.img");
  fs::create_directory_symlink(c.disk / "sub", dir / "into");
  WriteFile(dir / "listing.txt", "A.ZIP | D | 5 |\n");
  const std::string img = (dir / "games.img").string(), disk = c.disk.string();
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  const Case cases[] = {
      {{"build", img, "-o", img, "-f"}, "it is the source " + img},
      {{"build", disk, img, "-o", (dir / "link.img").string(), "-f"}, "it is the source " + img},
      {{"build", (dir / "link.img").string(), "-o", img, "-f"}, "it is the source "},
      {{"build", disk, "-o", (c.disk / "cat.dta").string()}, "in the source folder " + disk},
      {{"build", disk, "-o", (c.disk / "sub/A.TXT").string()}, "in the source folder " + disk},
      {{"build", disk, "-o", (dir / "into/cat.dta").string()}, "in the source folder " + disk},
      {{"build", (dir / "into").string(), "-o", (c.disk / "sub/cat.dta").string()},
       "in the source folder "},
      {{"import", (dir / "listing.txt").string(), "-o", (dir / "listing.txt").string(), "-f"},
       "it is the source "},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.args[3]);
    const ToolRun refused = RunTool(test_case.args);
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(Has(refused.err, test_case.says)) << refused.err;
  }
  EXPECT_EQ(ReadFile(dir / "games.img"), std::string(4096, 'x'));
  EXPECT_TRUE(fs::is_symlink(dir / "link.img"));
  EXPECT_EQ(ReadFile(dir / "listing.txt"), "A.ZIP | D | 5 |\n");
  EXPECT_FALSE(fs::exists(c.disk / "cat.dta"));
  EXPECT_EQ(ReadFile(c.disk / "sub/B.TXT"), "bb");
  // A folder beside the source whose name starts the same is no part of it.
  fs::create_directories(dir / "disk2");
  EXPECT_EQ(RunTool({"build", disk, "-o", (dir / "disk2/cat.dta").string()}).status, 0);
}

// A standard descriptor left closed is taken by no file the tool opens: the catalogue never
// gets the messages, and a closed standard output for -o - is a failure.
TEST(HostilePlaces, ClosedStandardStreamsAreNeverTakenByTheToolsFiles) {
  Collection c;
  const fs::path& dir = c.dir.path();
  EXPECT_EQ(RunWithClosed(dir, {"build", "disk", "-o", "-"}, {1}), 1);
  EXPECT_TRUE(Has(ReadFile(dir / ".stderr"), "cannot write the standard output: it is closed"))
      << ReadFile(dir / ".stderr");
  EXPECT_EQ(RunWithClosed(dir, {"build", "disk", "-o", "cat.dta", "-v"}, {2}), 0);
  EXPECT_EQ(ReadFile(dir / "cat.dta").size(), 2u * 88);
  EXPECT_EQ(RunWithClosed(dir, {"sort", "cat.dta", "-o", "sorted.dta"}, {0, 1, 2}), 0);
  EXPECT_EQ(ReadFile(dir / "sorted.dta"), ReadFile(dir / "cat.dta"));
  // Standard input closed reads as nothing.
  EXPECT_EQ(RunWithClosed(dir, {"dump", "-"}, {0}), 1);
  EXPECT_TRUE(Has(ReadFile(dir / ".stderr"), "standard input: the catalogue is empty"))
      << ReadFile(dir / ".stderr");

  // The same step in the program's own start: the next file opened takes no standard number.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(0);
    ::close(2);
    platform::OpenClosedStandardStreams();
    const int next = ::open("/dev/null", O_RDONLY);
    const bool written = ::write(2, "x", 1) == 1;
    ::_exit(next > 2 && !written && ::fcntl(0, F_GETFD) >= 0 ? 0 : 1);
  }
  int wait_status = 0;
  ASSERT_EQ(::waitpid(pid, &wait_status, 0), pid);
  EXPECT_TRUE(WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0);
}

// The sizes a ZIP states for its first member (its local header and its central directory entry)
// set to stated: a bomb that lies.
void StateSize(const fs::path& zip, std::uint32_t stated) {
  std::string bytes = ReadFile(zip);
  const auto put = [&](std::size_t at) {
    for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(stated >> (8 * i));
  };
  put(22);
  put(bytes.rfind(std::string("PK\x01\x02", 4)) + 24);
  WriteFile(zip, bytes);
}

// A ZIP bomb is refused by the size it states before anything is unpacked, and, when it lies,
// as it unpacks; a ZIP that does not unpack, or a full temporary folder, is named so.
TEST(HostilePlaces, ZipBombsAreRefusedBeforeTheyFillTheTemporaryFolder) {
  test::TempDir dir;
  const fs::path zeros = dir / "zeros.img";
  fs::create_directories(dir / "plain");
  {
    const int fd = ::open(zeros.c_str(), O_WRONLY | O_CREAT, 0600);  // sparse: 64 MiB of holes
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 64 << 20), 0);
    ::close(fd);
  }
  const fs::path deflate = dir / "deflate.zip", bzip2 = dir / "bzip2.zip",
                 lying = dir / "lying.zip", lying_default = dir / "lying-default.zip";
  test::RunProgram({"zip", "-qj", deflate.string(), zeros.string()});
  test::RunProgram({"zip", "-qj", "-Z", "bzip2", bzip2.string(), zeros.string()});
  fs::copy_file(bzip2, lying);
  StateSize(lying, 1000);
  fs::copy_file(deflate, lying_default);
  StateSize(lying_default, 1000);
  EXPECT_LT(fs::file_size(bzip2), 4096u);  // some 100,000 to 1

  const std::string says_stated =
      "unpacks to 67,108,864 bytes (64.0 MB), more than --max-unpacked allows (1,048,576 bytes "
      "(1.0 MB)); not unpacked";
  struct Case {
    fs::path zip;
    std::vector<std::string> options;
    std::string says;
  };
  const Case cases[] = {
      {deflate, {"--max-unpacked", "1M"}, says_stated},
      {bzip2, {"--max-unpacked", "1024K"}, says_stated},
      {lying,
       {"--max-unpacked", "1M"},
       "unpacks to more than --max-unpacked allows (1,048,576 bytes (1.0 MB)); not unpacked"},
      // Under the default bound the lie shows at the end, as a damaged ZIP.
      {lying_default, {}, "damaged ZIP: the image's packed data does not unpack ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zip.filename().string() + (c.options.empty() ? "" : " " + c.options[1]));
    std::vector<std::string> args{"build", c.zip.string(), "-o", (dir / "out.dta").string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Ran refused = RunBounded(dir.path(), args);
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(Has(refused.err, c.zip.string() + ":zeros.img: " + c.says)) << refused.err;
    EXPECT_FALSE(fs::exists(dir / "out.dta"));
  }
  EXPECT_EQ(RunTool({"build", deflate.string(), "-o", "x", "--max-unpacked", "1T"}).status, 2);

  // Packed data that does not unpack, in the user's words and the library's.
  std::string damaged = ReadFile(deflate);
  for (std::size_t i = 60; i < 200; ++i) damaged[i] = '\xff';
  WriteFile(dir / "damaged.zip", damaged);
  const ToolRun broken = RunTool({"build", (dir / "damaged.zip").string(), "-o", "x"});
  EXPECT_EQ(broken.status, 1);
  EXPECT_TRUE(Has(broken.err,
                  "damaged.zip:zeros.img: damaged ZIP: the image's packed data does "
                  "not unpack (ZIP decompression failed"))
      << broken.err;

  // A member's name beyond ASCII as the ZIP stores it.
  WriteFile(dir / "Jiří.img", "not an image");
  test::RunProgram({"zip", "-qj", (dir / "named.zip").string(), (dir / "Jiří.img").string()});
  const ToolRun named = RunTool({"build", (dir / "named.zip").string(), "-o", "x"});
  EXPECT_TRUE(Has(named.err, "named.zip: holds Jiří.img, which is neither")) << named.err;

  // A temporary folder too small for the image: said with the folder, nothing left in it.
  const fs::path small = dir / "small";
  const test::SmallTmpfs tmpfs(small, "1m");
  if (!tmpfs.Mounted()) GTEST_SKIP() << "needs root to mount a small tmpfs";
  ::setenv("TMPDIR", small.c_str(), 1);
  const ToolRun full =
      RunTool({"build", bzip2.string(), "-o", (dir / "out.dta").string(), "--max-unpacked", "1G"});
  ::unsetenv("TMPDIR");
  EXPECT_EQ(full.status, 1);
  EXPECT_TRUE(Has(full.err, bzip2.string() + ":zeros.img: cannot unpack into a temporary file in " +
                                small.string() + ": No space left on device"))
      << full.err;
  EXPECT_TRUE(fs::is_empty(small));
}

// A file is a ZIP source only when it starts as one: a damaged CD whose last file is a ZIP (or
// any image with a ZIP after it) is refused, never catalogued as the disk in that ZIP.
TEST(HostilePlaces, ADamagedImageHoldingAZipIsNotReadAsTheZip) {
  test::TempDir dir;
  fs::create_directories(dir / "floppy");
  WriteFile(dir / "floppy/GAME.EXE", "game");
  test::MakeFatImage(dir / "DISK1.IMA", 1440, 12, "GAMES");
  test::CopyIntoImage(dir / "DISK1.IMA", {dir / "floppy/GAME.EXE"});
  fs::create_directories(dir / "cd");
  test::MakeZip(dir / "cd/DISK1.ZIP", {dir / "DISK1.IMA"});
  test::MakeIsoImage(dir / "cd.iso", dir / "cd", "CD", /*joliet=*/true);
  std::string iso = ReadFile(dir / "cd.iso");
  for (std::size_t i = 16 * 2048; i < 17 * 2048; ++i) iso[i] = '\0';  // no volume descriptor
  WriteFile(dir / "damaged.iso", iso + ReadFile(dir / "cd/DISK1.ZIP"));
  test::RunProgram({"zip", "-qA", (dir / "damaged.iso").string()});  // offsets as in a whole ZIP
  const ToolRun refused =
      RunTool({"build", (dir / "damaged.iso").string(), "-o", (dir / "out.dta").string()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_FALSE(Has(refused.err, "DISK1.IMA")) << refused.err;
  EXPECT_FALSE(fs::exists(dir / "out.dta"));
  // A file that starts as a ZIP and is none is a damaged ZIP.
  WriteFile(dir / "pk.bin", std::string("PK\x03\x04", 4) + "garbage");
  const ToolRun pk =
      RunTool({"build", (dir / "pk.bin").string(), "-o", (dir / "out.dta").string()});
  EXPECT_EQ(pk.status, 1);
  EXPECT_TRUE(Has(pk.err, (dir / "pk.bin").string() + ": damaged ZIP: ")) << pk.err;
  // The ZIP itself is read as ever.
  EXPECT_EQ(
      RunTool({"build", (dir / "cd/DISK1.ZIP").string(), "-o", (dir / "out.dta").string()}).status,
      0);
}

// Files that vanish between the listing and their stat, and a file swapped for a FIFO after
// the listing, while builds run: each build ends, passing over what is gone, and never waits
// on the FIFO.
TEST(HostilePlaces, AFolderChangingDuringTheWalkIsWalkedToTheEnd) {
  test::TempDir dir;
  const fs::path busy = dir / "busy";
  fs::create_directories(busy);
  for (int i = 0; i < 200; ++i) WriteFile(busy / ("KEEP" + std::to_string(i) + ".TXT"), "k");
  std::atomic<bool> done = false;
  std::thread churn([&] {
    while (!done) {
      for (int i = 0; i < 50; ++i) WriteFile(busy / ("GONE" + std::to_string(i) + ".TXT"), "g");
      std::error_code ec;
      for (int i = 0; i < 50; ++i) fs::remove(busy / ("GONE" + std::to_string(i) + ".TXT"), ec);
      // SWAP.ZIP is a file when listed and a FIFO nothing writes when opened, or the other way.
      WriteFile(dir / "swap", "s");
      fs::rename(dir / "swap", busy / "SWAP.ZIP", ec);
      ::mkfifo((dir / "fifo").c_str(), 0600);
      fs::rename(dir / "fifo", busy / "SWAP.ZIP", ec);
    }
  });
  int ended = 0;
  for (int run = 0; run < 20; ++run) {
    const Ran build = RunBounded(dir.path(), {"build", busy.string(), "-fo", "out.dta"});
    EXPECT_EQ(build.status, 0) << build.err;
    ended += build.status == 0;
  }
  done = true;
  churn.join();
  EXPECT_EQ(ended, 20);
}

// Description files are read up to 1 MiB, whatever their size (a sparse one of 2 GiB here):
// the descriptions before it count, the rest is passed over with a note.
TEST(HostilePlaces, AnOverlongDescriptionFileIsReadOnlyToItsBound) {
  test::TempDir dir;
  const fs::path disk = dir / "disk";
  fs::create_directories(disk);
  WriteFile(disk / "A.TXT", "a");
  WriteFile(disk / "B.TXT", "b");
  WriteFile(disk / "DESCRIPT.ION", "A.TXT the first one\r\n");
  WriteFile(disk / "FILES.BBS", std::string(1 << 20, '\n') + "B.TXT past the bound\r\n");
  ASSERT_EQ(::truncate((disk / "DESCRIPT.ION").c_str(), std::int64_t{2} << 30), 0);
  const Ran build = RunBounded(dir.path(), {"build", disk.string(), "-o", "out.dta"});
  EXPECT_EQ(build.status, 0) << build.err;
  for (const char* file : {"DESCRIPT.ION", "FILES.BBS"}) {
    EXPECT_TRUE(Has(build.err, (disk / file).string() +
                                   ": longer than a description file ever is (1 MiB); the rest "
                                   "of it passed over"))
        << build.err;
  }
  const std::string records = ReadFile(dir / "out.dta");
  EXPECT_TRUE(Has(records, "the first one"));
  EXPECT_FALSE(Has(records, "past the bound"));
  EXPECT_EQ(RunBounded(dir.path(), {"build", disk.string(), "-qfo", "out.dta"}).err, "");
}

// A tree far deeper than PATH_MAX is walked whole, by descriptor, and its long names are cut in
// the middle in the lines that name them.
TEST(HostilePlaces, ATreeDeeperThanPathMaxIsWalkedWhole) {
  test::TempDir dir;
  fs::create_directories(dir / "deep");
  int fd = ::open((dir / "deep").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  std::size_t path_bytes = 0;
  for (int level = 0; path_bytes <= 2 * PATH_MAX; ++level) {
    const std::string name = std::string(200, 'n') + std::to_string(level);
    path_bytes += name.size() + 1;
    ASSERT_EQ(::mkdirat(fd, name.c_str(), 0700), 0);
    const int inner = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = inner;
    ASSERT_GE(fd, 0);
    const int file = ::openat(fd, "FILE.TXT", O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(file, 0);
    ::close(file);
  }
  const int big = ::openat(fd, "DESCRIPT.ION", O_WRONLY | O_CREAT, 0600);  // for a line naming it
  ASSERT_GE(big, 0);
  ASSERT_EQ(::ftruncate(big, 2 << 20), 0);
  ::close(big);
  ::close(fd);
  const Ran build = RunBounded(dir.path(), {"build", "deep", "-o", "out.dta"});
  EXPECT_EQ(build.status, 0) << build.err.substr(0, 500);
  EXPECT_GT(ReadFile(dir / "out.dta").size(), 40u * 88);  // every FILE.TXT, and DESCRIPT.ION
  EXPECT_TRUE(Has(build.err, "[...]")) << build.err.substr(0, 500);
  EXPECT_LT(build.err.size(), 500u);
  test::RunProgram({"rm", "-rf", (dir / "deep").string()});  // deeper than remove_all goes
}

// A catalogue's own name is never shown in the program: compare takes one whose name has
// characters code page 437 lacks, sorted copies too.
TEST(HostilePlaces, CompareTakesCataloguesOfAnyName) {
  test::TempDir dir;
  WriteFile(dir / "a.txt", "A.ZIP|D|1|\nB.ZIP|D|2|\n");
  WriteFile(dir / "b.txt", "B.ZIP|E|2|\nC.ZIP|E|3|\n");
  const std::string home = (dir / "Jiří.dta").string(), visitor = (dir / "Ωmega.dta").string();
  ASSERT_EQ(RunTool({"import", (dir / "a.txt").string(), "-o", home}).status, 0);
  ASSERT_EQ(RunTool({"import", (dir / "b.txt").string(), "-o", visitor}).status, 0);
  for (const bool sorted : {false, true}) {
    SCOPED_TRACE(sorted);
    std::vector<std::string> args{"compare", home, visitor, "--out", (dir / "lists").string()};
    if (sorted) args.push_back("--sorted");
    const ToolRun run = RunTool(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Has(run.out, "VISITOR.SWP: 1 file, 1 byte")) << run.out;
    EXPECT_TRUE(Has(run.out, "HOME.SWP: 1 file, 3 bytes")) << run.out;
    EXPECT_EQ(ReadFile(dir / "lists/VISITOR.SWP").substr(0, 5), "A.ZIP");
  }
}

// Messages that say what happened to what: a temporary folder that takes no file, a full
// one named, and a folder passed over whole named as the source it is.
TEST(HostilePlaces, MessagesSayWhatHappenedToWhat) {
  Collection c;
  const fs::path& dir = c.dir.path();
  for (const auto& [tmpdir, says] :
       {std::pair<std::string, std::string>{"/proc", "in /proc: the folder takes no new files"},
        {(dir / "missing").string(), "in " + (dir / "missing").string() + ": no such folder"}}) {
    ::setenv("TMPDIR", tmpdir.c_str(), 1);
    const ToolRun run = RunTool({"build", c.disk.string(), "-o", (dir / "out.dta").string()});
    ::unsetenv("TMPDIR");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Has(run.err, "cannot make a temporary file " + says)) << run.err;
  }

  // A folder that cannot be read with --keep-going: the whole source goes, and the line says so.
  fs::permissions(dir, static_cast<fs::perms>(0755));
  fs::create_directories(dir / "hn/locked");
  WriteFile(dir / "hn/FILE.TXT", "f");
  fs::permissions(dir / "hn/locked", fs::perms::none);
  fs::create_directories(dir / "mine");
  test::GiveToNobody(dir / "mine");
  const std::string says = (dir / "hn/locked").string() +
                           ": cannot read the folder: Permission denied; the whole folder " +
                           (dir / "hn").string() + " passed over, none of its files catalogued";
  const std::optional<int> found = test::RunAsNobody([&] {
    const ToolRun run = RunTool({"build", "--keep-going", (dir / "hn").string(), c.disk.string(),
                                 "-o", (dir / "mine/out.dta").string()});
    return run.status == 1 && Has(run.err, says) ? 0 : 1;
  });
  if (found) {
    EXPECT_EQ(*found, 0) << says;
  }

  // The records gathered with no room left where they wait: the line names the folder.
  for (int i = 0; i < 1000; ++i) WriteFile(c.disk / ("F" + std::to_string(i) + ".TXT"), "");
  const fs::path small = dir / "small";
  const test::SmallTmpfs tmpfs(small, "64k");
  if (!tmpfs.Mounted()) GTEST_SKIP() << "needs root to mount a small tmpfs";
  ::setenv("TMPDIR", small.c_str(), 1);
  const ToolRun full = RunTool({"build", c.disk.string(), "-o", (dir / "out.dta").string()});
  ::unsetenv("TMPDIR");
  EXPECT_EQ(full.status, 1);
  EXPECT_TRUE(Has(full.err, "cannot write the records gathered in a temporary file in " +
                                small.string() + ": No space left on device"))
      << full.err;
}

}  // namespace
}  // namespace tp
