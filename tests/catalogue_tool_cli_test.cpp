// SPDX-License-Identifier: MIT
// tradepal-catalogue's command lines, run for real: the built binary in a temporary folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "support/ToolProcess.h"

namespace tp {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

// status stays -1 if the pipe, the fork or the wait fails, a value no finished run can give.
struct ProcessRun {
  int status = -1;
  std::string out, err;
};

// Runs the tool with dir as its current folder, input as its standard input (a pipe when
// piped, else a file; or the file input_path) and its standard output into a file (or
// output_path, or the descriptor output_fd).
ProcessRun RunBinary(const fs::path& dir, const std::vector<std::string>& args,
                     const std::string& input = "", bool piped = false,
                     const fs::path& output_path = {}, int output_fd = -1,
                     const fs::path& input_path = {}) {
  // The three stream files live in dir under fixed names, so a later run in the same folder
  // overwrites them; RunBinary reads the results back before it returns.
  WriteFile(dir / ".stdin", input);
  int pipe_ends[2] = {-1, -1};
  if (piped && ::pipe(pipe_ends) != 0) return {};
  const fs::path output = output_path.empty() ? dir / ".stdout" : output_path;
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The child would otherwise hold a writing end of its own pipe and wait for an end of input
    // that could not come.
    if (piped) ::close(pipe_ends[1]);
    const fs::path input_file = input_path.empty() ? dir / ".stdin" : input_path;
    const int in = piped ? pipe_ends[0] : ::open(input_file.c_str(), O_RDONLY);
    // A descriptor passed in wins over a path. It reaches the child through fork, so the caller
    // keeps its own copy and has to close it.
    const int out =
        output_fd >= 0 ? output_fd : ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open((dir / ".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // ExecTool must not come back: a child that returned would go on with the parent's half of
    // this function.
    test::ExecTool(dir, in, out, err, args);
  }
  if (piped) {
    ::close(pipe_ends[0]);
    // write may take only part of what it is given, so the loop carries on from done. All input
    // goes in before the wait, which cannot deadlock on the tool's output as long as that goes to
    // a file. Closing the pipe afterwards gives the tool its end of input.
    for (std::size_t done = 0; done < input.size();) {
      const ssize_t put = ::write(pipe_ends[1], input.data() + done, input.size() - done);
      if (put <= 0) break;
      done += static_cast<std::size_t>(put);
    }
    ::close(pipe_ends[1]);
  }
  ProcessRun run;
  int wait_status = 0;
  // A failed fork is tested first, because waitpid with -1 would wait for any child at all.
  if (pid < 0 || ::waitpid(pid, &wait_status, 0) != pid) return run;
  // Uses the shell's convention for signals: SIGPIPE, 13, gives 141, which stays apart from the
  // tool's own 0, 1 and 2.
  run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  // Output is read back only from the default file. Reading /dev/full, for one, would return zeros
  // without end.
  run.out = output_path.empty() && output_fd < 0 ? ReadFile(output) : "";
  run.err = ReadFile(dir / ".stderr");
  return run;
}

// README.TXT comes first here but second in name order, which shows whether an import sorted. Two
// files make a catalogue of 2 x 88 = 176 bytes, the number that the cases below rely on.
constexpr const char* kListing = "README.TXT | DISK 1 | 1200 | read me\nGAME.EXE | DISK 2 | 9 |\n";

// A folder with a catalogue (HOME.DTA), its listing and a tree to build from.
struct CliFixture {
  // A constructor cannot use ASSERT, so a failed import is recorded with EXPECT and the test
  // carries on with what there is.
  CliFixture() {
    WriteFile(dir / "listing.txt", kListing);
    fs::create_directories(dir / "tree/DISK1");
    WriteFile(dir / "tree/DISK1/A.TXT", "abc");
    const ProcessRun made = RunBinary(dir.path(), {"import", "listing.txt", "-o", "HOME.DTA"});
    EXPECT_EQ(made.status, 0) << made.err;
    catalogue = ReadFile(dir / "HOME.DTA");
    // Catalogue bytes under a swap list's extension in mixed case: dump has to take it for a swap
    // list all the same and refuse it, as 176 is 3 x 57 + 5.
    WriteFile(dir / "copy.Swp", catalogue);
  }
  std::string catalogue;
  test::TempDir dir;
};

TEST(CatalogueToolCommandLine, ConventionalResults) {
  const std::string usage = "Usage: tradepal-catalogue";
  const std::string version = std::string("tradepal-catalogue ") + TRADEPAL_VERSION + "\n";
  // An empty out accepts any output of a successful run, since every string starts with the empty
  // one. An empty err is strict: nothing may be printed there.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;  // what standard output starts with
    std::string err;  // what standard error holds (empty: nothing at all)
    std::string input = "";
  };
  CliFixture fixture;
  const std::string& catalogue = fixture.catalogue;
  // The cases share one folder and run in order: B2.DTA and I1.DTA are written by one case and
  // replaced with -f by a later one. --sw is taken as --swap because no other option of dump
  // starts so, while --ver fits two of build's. An empty input is a valid swap list, with a
  // heading and no rows, but not a valid catalogue.
  const Case cases[] = {
      {{"-h"}, 0, usage + " [-h | -V] COMMAND", ""},
      {{"--help"}, 0, usage + " [-h | -V] COMMAND", ""},
      {{"-V"}, 0, version, ""},
      {{"--version"}, 0, version, ""},
      {{"dump", "-h"}, 0, usage + " dump", ""},
      {{"import", "listing.txt", "--help"}, 0, usage + " import", ""},
      {{"build", "-V"}, 0, version, ""},
      {{}, 2, "", "give a command"},
      {{"-x"}, 2, "", "tradepal-catalogue: unknown option -x (see tradepal-catalogue --help)"},
      {{"--bogus", "dump"}, 2, "", "unknown option --bogus"},
      {{"dump", "HOME.DTA", "--bogus"}, 2, "", "dump: unknown option --bogus (see"},
      {{"dump", "-q", "HOME.DTA"}, 2, "", "dump: unknown option -q"},
      {{"dump", "--swap=yes", "HOME.DTA"}, 2, "", "dump: --swap takes no value"},
      {{"build", "--ver", "tree"},
       2,
       "",
       "build: option --ver is ambiguous (--version, --verbose)"},
      {{"dump", "--sw", "--", "-"}, 0, "record,file_name,disk_name,size,description\n", ""},
      {{"compare", "HOME.DTA", "HOME.DTA", "--out"}, 2, "", "compare: --out needs a DIR"},
      {{"build", "tree", "-o"}, 2, "", "build: -o needs a FILE"},
      {{"import", "listing.txt", "--output"}, 2, "", "import: --output needs a FILE"},
      {{"dump", "--", "--help"}, 1, "", "--help: no such catalogue"},
      {{"--", "dump", "HOME.DTA"}, 0, "record,file_name", ""},
      {{"dump", "--", "HOME.DTA"}, 0, "record,file_name", ""},
      {{"build", "tree", "-oB1.DTA"}, 0, "B1.DTA: 1 file on 1 disk", ""},
      {{"build", "--output=B2.DTA", "--upper", "tree"}, 0, "B2.DTA: 1 file on 1 disk", ""},
      {{"build", "-uf", "tree", "--output", "B2.DTA"}, 0, "B2.DTA: 1 file on", ""},
      {{"import", "-k", "listing.txt", "-o", "I1.DTA"}, 0, "I1.DTA: 2 files", ""},
      {{"import", "listing.txt", "-fo", "I1.DTA"}, 0, "I1.DTA: 2 files", ""},
      // - is standard input; a catalogue is told from a swap list by --swap or by .SWP.
      {{"dump", "-"}, 0, "record,file_name,disk_name,size,description\n1,GAME.EXE", "", catalogue},
      {{"dump", "-"}, 1, "", "standard input: the catalogue is empty", ""},
      {{"dump", "--swap", "-"}, 1, "", "176 bytes are not a whole number of 57-byte", catalogue},
      {{"dump", "copy.Swp"}, 1, "", "copy.Swp: 176 bytes are not a whole number of 57-byte"},
      {{"dump", "listing.txt"}, 1, "", "bytes are not a whole number of 88-byte catalogue"},
      {{"dump", "-f", "listing.txt"}, 0, "record,", "record 1 is partial ("},
      {{"import", "-", "-o", "S.DTA"}, 0, "S.DTA: 2 files", "", kListing},
      {{"import", "-", "-o", "-"}, 0, catalogue, "standard output: 2 files", kListing},
      {{"build", "tree", "-o", "-"}, 0, "", "standard output: 1 file on 1 disk"},
      // Failures carry the system's reason; --out makes its folder.
      {{"dump", "missing.dta"},
       1,
       "",
       "missing.dta: no such catalogue (No such file or directory)"},
      {{"import", "nosuch.txt", "-o", "X.DTA"}, 1, "", "listing: No such file or directory"},
      {{"build", "listing.txt", "-o", "X.DTA"}, 1, "", "listing.txt: neither a folder nor a FAT"},
      {{"compare", "HOME.DTA", "HOME.DTA", "--out", "new/deeper"}, 0, "VISITOR.SWP: 0 files", ""},
      {{"compare", "HOME.DTA", "HOME.DTA", "--out", "listing.txt/x"}, 1, "", "Not a directory"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& arg : c.args) line += " " + arg;
    SCOPED_TRACE("tradepal-catalogue" + line);
    const ProcessRun run = RunBinary(fixture.dir.path(), c.args, c.input);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_TRUE(run.out.starts_with(c.out)) << run.out;
    // A failed command leaves standard output empty, so that a program reading it does not take
    // half a result for a whole one.
    if (c.status != 0) {
      EXPECT_EQ(run.out, "");
    }
    if (c.err.empty()) {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
      if (c.status != 0) {
        // The first newline being the last character means exactly one line, with its end.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;  // one line
      }
    }
  }
  EXPECT_TRUE(fs::is_directory(fixture.dir / "new/deeper"));
  // Two failing cases named X.DTA as their output; neither may leave a file there, not even an
  // empty one.
  EXPECT_FALSE(fs::exists(fixture.dir / "X.DTA"));
}

TEST(CatalogueToolCommandLine, PipesAndFullDevices) {
  CliFixture fixture;
  // A pipe on standard input is read whole before the records are read by number.
  const ProcessRun piped = RunBinary(fixture.dir.path(), {"dump", "-"}, fixture.catalogue, true);
  EXPECT_EQ(piped.status, 0) << piped.err;
  // A pipe cannot be rewound as a file can, yet both ways have to print the same rows.
  EXPECT_EQ(piped.out, RunBinary(fixture.dir.path(), {"dump", "HOME.DTA"}).out);

  // Three different writers: rows, help text and a binary catalogue. Their output is short, so a
  // buffered write may fail no sooner than the last flush, and that failure has to reach the exit
  // status as well.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"dump", "HOME.DTA"},
                                               {"--help"},
                                               {"import", "listing.txt", "-o", "-"}}) {
    const ProcessRun full = RunBinary(fixture.dir.path(), args, "", false, "/dev/full");
    EXPECT_EQ(full.status, 1) << args[0];
    EXPECT_NE(full.err.find("No space left on device"), std::string::npos) << full.err;
  }
}

TEST(CatalogueToolCommandLine, AnEndingSignalLeavesNoTemporaryFile) {
  CliFixture fixture;
  const fs::path& dir = fixture.dir.path();
  fs::create_directories(dir / "needs");
  fs::create_directories(dir / "tmp");
  // Standard output is a pipe that nobody reads: the first write ends the tool with SIGPIPE
  // while the lists and the sorted copies are still being made.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"club", "HOME.DTA", "I1.DTA", "--names", "a,b", "--out", "needs"},
        {"compare", "HOME.DTA", "I1.DTA", "--sorted", "-T", "tmp", "--conflicts", "-"}}) {
    SCOPED_TRACE(args[0]);
    // I1.DTA is a plain copy of HOME.DTA, so the two members lack nothing and have no conflicts;
    // the headings alone are what the tool writes to the pipe.
    fs::copy_file(dir / "HOME.DTA", dir / "I1.DTA", fs::copy_options::overwrite_existing);
    int pipe_ends[2];
    // The reading end is closed before the tool starts. Were it open, a short output would fit in
    // the pipe's buffer and no signal would come.
    ASSERT_EQ(::pipe(pipe_ends), 0);
    ::close(pipe_ends[0]);
    const ProcessRun run = RunBinary(dir, args, "", false, {}, pipe_ends[1]);
    ::close(pipe_ends[1]);
    EXPECT_EQ(run.status, 128 + SIGPIPE) << run.err;
    // Both folders are checked after either command: needs is where club builds its lists, tmp
    // where compare keeps its sorted copies.
    EXPECT_TRUE(fs::is_empty(dir / "needs"));
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
  }
}

// Standard input without end (a device) is refused at a bound, and what was kept of it goes.
TEST(CatalogueToolCommandLine, AStreamWithoutEndIsRefusedAtItsBound) {
  CliFixture fixture;
  const fs::path& dir = fixture.dir.path();
  fs::create_directories(dir / "tmp");
  ::setenv("TMPDIR", (dir / "tmp").c_str(), 1);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"dump", "-", "--max-input", "1M"},
        {"sort", "-", "-o", "OUT.DTA", "--max-input=1M"},
        {"sort", "--check", "-", "--max-input", "1M"}}) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    // /dev/zero is handed over as standard input by path, as its bytes do not end and could not be
    // written out beforehand.
    const ProcessRun run = RunBinary(dir, args, "", false, {}, -1, "/dev/zero");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    // The whole text is compared, which also fixes how a suffix is read: 1M is 1024 x 1024 =
    // 1,048,576 bytes.
    EXPECT_EQ(run.err,
              "tradepal-catalogue: standard input: longer than 1048576 bytes, the most the tool "
              "takes from a stream (see --max-input)\n");
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
    EXPECT_FALSE(fs::exists(dir / "OUT.DTA"));
  }
  ::unsetenv("TMPDIR");

  // The bound is exact: two records (176 bytes) in a pipe are within 176, not within 175; a
  // file on standard input is read whatever its length; a bound must be a number.
  const struct {
    // The catalogue is 176 bytes long. From a pipe, 176 passes and 175 fails with status 1; from a
    // file even a bound of 1 is no hindrance. "lots" and "1X" are errors of the command line,
    // status 2.
    std::vector<std::string> args;
    bool piped;
    int status;
  } bounds[] = {
      {{"dump", "-", "--max-input", "176"}, true, 0},
      {{"dump", "-", "--max-input", "175"}, true, 1},
      {{"sort", "-", "-o", "-", "--max-input", "176"}, true, 0},
      {{"sort", "-", "-o", "-", "--max-input", "175"}, true, 1},
      {{"dump", "-", "--max-input", "1"}, false, 0},
      {{"dump", "-", "--max-input", "lots"}, false, 2},
      {{"sort", "-", "-o", "-", "--max-input", "1X"}, false, 2},
  };
  for (const auto& c : bounds) {
    // Every row has at least four arguments, which args[3] depends on; a shorter row would be read
    // past its end.
    SCOPED_TRACE(c.args[0] + " " + c.args[3] + " " + c.args.back());
    EXPECT_EQ(RunBinary(dir, c.args, fixture.catalogue, c.piped).status, c.status);
  }
}

// club --out DIR replaces the names in DIR, never writes through them: a link planted there
// (to another file, to a device) gives way to the list; a FIFO or a device there is refused,
// not opened, and no list is written.
TEST(CatalogueToolCommandLine, ClubOutReplacesNamesAndNeverWritesThroughThem) {
  CliFixture fixture;
  const fs::path& dir = fixture.dir.path();
  WriteFile(dir / "other.txt", "OTHER.ZIP | D | 5 |\n");
  ASSERT_EQ(RunBinary(dir, {"import", "other.txt", "-o", "OTHER.DTA"}).status, 0);
  // a is HOME.DTA and b is OTHER.DTA. Member a lacks just OTHER.ZIP, so its list is a single
  // record of 57 bytes.
  const std::vector<std::string> club{"club", "HOME.DTA", "OTHER.DTA", "--names",
                                      "a,b",  "--out",    "needs"};
  const ProcessRun plain = RunBinary(dir, club);
  ASSERT_EQ(plain.status, 0) << plain.err;
  // This undisturbed run supplies the bytes that a list replacing a planted link must have.
  const std::string a_needs = ReadFile(dir / "needs/a.NEEDS");
  ASSERT_EQ(a_needs.size(), 57u);

  enum class Planted { kLinkToFile, kLinkToDevice, kFifo, kDevice };
  for (const Planted planted :
       {Planted::kLinkToFile, Planted::kLinkToDevice, Planted::kFifo, Planted::kDevice}) {
    SCOPED_TRACE(static_cast<int>(planted));
    // Starts every round from an empty folder, so that the lists of an earlier run cannot pass for
    // new ones or upset the count of names.
    fs::remove_all(dir / "needs");
    fs::create_directories(dir / "needs");
    WriteFile(dir / "precious", "precious");
    const fs::path at = dir / "needs/a.NEEDS";
    switch (planted) {
      case Planted::kLinkToFile:
        fs::create_symlink(dir / "precious", at);
        break;
      case Planted::kLinkToDevice:
        // Written through this link, the list would fail for want of space; success shows that the
        // name itself was replaced.
        fs::create_symlink("/dev/full", at);
        break;
      case Planted::kFifo:
        // Opening a FIFO for writing waits until somebody opens it for reading, and nobody does
        // here.
        ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
        break;
      case Planted::kDevice:
        // Making a device node takes root's rights. The skip leaves the whole test, so this kind
        // stands last in the loop, after the others have been checked.
        if (::mknod(at.c_str(), S_IFCHR | 0600, ::makedev(1, 7)) != 0) {  // as /dev/full
          GTEST_SKIP() << "needs root to make a device";
        }
        break;
    }
    // ToolProcess is used in place of RunBinary because its wait has a limit: a tool stuck on the
    // FIFO would hold up waitpid for good.
    test::ToolProcess run(dir, club);
    const std::optional<int> status = run.WaitAtMost(std::chrono::seconds(60));
    // Asserted because an empty status means the time ran out, and the checks below read its
    // value.
    ASSERT_TRUE(status) << "the tool hung";
    EXPECT_EQ(ReadFile(dir / "precious"), "precious");
    const bool refused = planted == Planted::kFifo || planted == Planted::kDevice;
    if (refused) {
      EXPECT_EQ(*status, 1);
      EXPECT_NE(
          run.Err().find("cannot replace needs/a.NEEDS: not a regular file or a symbolic link"),
          std::string::npos)
          << run.Err();
      EXPECT_EQ(fs::status(at).type(),
                planted == Planted::kFifo ? fs::file_type::fifo : fs::file_type::character);
      // One name means that the planted one is alone: b.NEEDS, which nothing stood in the way of,
      // was not written either.
      EXPECT_EQ(std::distance(fs::directory_iterator(dir / "needs"), fs::directory_iterator()), 1);
    } else {
      EXPECT_EQ(*status, 0) << run.Err();
      // symlink_status looks at the name itself; plain status would follow a surviving link to
      // precious and call it a regular file.
      ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(at)));
      EXPECT_EQ(ReadFile(at), a_needs);
    }
  }
}

}  // namespace
}  // namespace tp
