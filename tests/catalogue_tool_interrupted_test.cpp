// SPDX-License-Identifier: MIT
// tradepal-catalogue as a process of its own, disturbed in the middle of a run: a catalogue
// changed under it, ending signals, kills. Real files, real signals, the built tool.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/CatalogueBuilder.h"
#include "support/TempDir.h"
#include "support/ToolProcess.h"

namespace tp {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::ToolProcess;
using test::WriteFile;

// Attempts at catching a run at the moment wanted before a test gives up: a run on a fast
// machine can end between two looks.
constexpr int kAttempts = 20;

// The names in a folder.
std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

// A catalogue large enough for a run to be caught in the middle: count records.
std::string LargeCatalogue(int count) {
  test::CatalogueBuilder catalogue;
  catalogue.AddNumbered(count);
  return catalogue.Bytes();
}

// A catalogue cut to half its length, or grown by a few records, while sort reads it: the sort
// fails and writes nothing.
TEST(CatalogueToolInterrupted, ACatalogueThatChangesWhileSortReadsItFails) {
  const std::string records = LargeCatalogue(300000);
  for (const bool grows : {false, true}) {
    SCOPED_TRACE(grows ? "grows" : "shrinks");
    bool caught = false;
    for (int attempt = 0; attempt < kAttempts && !caught; ++attempt) {
      test::TempDir dir;
      const fs::path in = dir / "IN.DTA";
      WriteFile(in, records);
      ToolProcess sort(dir.path(), {"sort", "IN.DTA", "-o", "OUT.DTA"});
      // Stopped with the catalogue read part of the way.
      caught = sort.StopWhen([&](int fd, const std::string& target) {
        const std::uint64_t at = test::FileOffset(sort.Pid(), fd);
        return target == in.string() && at > 0 && at < records.size();
      });
      if (!caught) continue;
      if (grows) {
        const int fd = ::open(in.c_str(), O_WRONLY | O_APPEND);
        ASSERT_EQ(::write(fd, records.data(), 880), 880);
        ::close(fd);
      } else {
        ASSERT_EQ(::truncate(in.c_str(), static_cast<off_t>(records.size() / 2)), 0);
      }
      sort.Signal(SIGCONT);
      EXPECT_EQ(sort.Wait(), 1);
      EXPECT_NE(sort.Err().find("IN.DTA: changed while it was read (26400000 bytes at the start"),
                std::string::npos)
          << sort.Err();
      EXPECT_EQ(Names(dir.path()), (std::set<std::string>{".stderr", ".stdout", "IN.DTA"}));
    }
    EXPECT_TRUE(caught) << "the sort was never caught reading";
  }
}

// Whether the file system of dir makes unnamed files (O_TMPFILE), as tmpfs, ext4 and others do.
bool MakesUnnamedFiles(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// sort -o killed (SIGKILL) while it writes, many times: nothing is left beside OUT, which stays
// as it was.
TEST(CatalogueToolInterrupted, ASortKilledWhileItWritesLeavesNothing) {
  test::TempDir dir;
  if (!MakesUnnamedFiles(dir.path())) {
    GTEST_SKIP() << "the test folder's file system makes no unnamed files";
  }
  WriteFile(dir / "IN.DTA", LargeCatalogue(100000));
  WriteFile(dir / "OUT.DTA", "old");
  WriteFile(dir / ".stdout", "");
  WriteFile(dir / ".stderr", "");
  const std::set<std::string> before = Names(dir.path());
  int kills = 0;
  for (int attempt = 0; attempt < 2 * kAttempts && kills < 10; ++attempt) {
    ToolProcess sort(dir.path(), {"sort", "IN.DTA", "-o", "OUT.DTA"});
    // Stopped with a file open in the folder that is none of those there before: the new OUT.
    const bool caught = sort.StopWhen([&](int, const std::string& target) {
      const fs::path path(target);
      return path.parent_path() == dir.path() && !before.contains(path.filename());
    });
    if (!caught) continue;
    sort.Signal(SIGKILL);
    EXPECT_EQ(sort.Wait(), 128 + SIGKILL);
    ++kills;
    EXPECT_EQ(Names(dir.path()), before);
    EXPECT_EQ(ReadFile(dir / "OUT.DTA"), "old");
  }
  EXPECT_EQ(kills, 10);
}

// An ending signal while compare writes its lists, or while --sorted --conflicts writes the
// conflicts, leaves neither list (those there before are gone too, as after a failure), no
// conflicts and nothing else of the run.
TEST(CatalogueToolInterrupted, AnEndingSignalDuringACompareLeavesNoList) {
  test::TempDir dir;
  // No file in both: every file of each goes into a list.
  test::CatalogueBuilder home, visitor;
  for (int i = 0; i < 100000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "H%06d.DAT", i);
    home.Add(name, "DISK", static_cast<std::uint32_t>(i));
    name[0] = 'V';
    visitor.Add(name, "DISK", static_cast<std::uint32_t>(i));
  }
  home.WriteTo(dir / "H.DTA");
  visitor.WriteTo(dir / "V.DTA");
  const struct {
    int signal_number;
    bool conflicts;
  } cases[] = {
      {SIGINT, false}, {SIGTERM, false}, {SIGHUP, false}, {SIGQUIT, false}, {SIGTERM, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.signal_number) + (c.conflicts ? " in the conflicts" : ""));
    std::vector<std::string> args{"compare", "H.DTA", "V.DTA", "--out", "out"};
    if (c.conflicts) args.insert(args.end(), {"--sorted", "-T", "tmp", "--conflicts", "c/C.CSV"});
    // Stopped with a file open for the lists (in out/ or below) or for the conflicts (in c/).
    const std::string watched = (dir / (c.conflicts ? "c" : "out")).string() + "/";
    bool caught = false;
    for (int attempt = 0; attempt < kAttempts && !caught; ++attempt) {
      for (const char* folder : {"out", "c", "tmp"}) {
        fs::remove_all(dir / folder);
        fs::create_directories(dir / folder);
      }
      WriteFile(dir / "out/VISITOR.SWP", "old");
      ToolProcess compare(dir.path(), args);
      caught = compare.StopWhen(
          [&](int, const std::string& target) { return target.starts_with(watched); });
      if (!caught) continue;
      compare.Signal(c.signal_number);
      EXPECT_EQ(compare.Wait(), 128 + c.signal_number);
      for (const char* folder : {"out", "c", "tmp"}) {
        EXPECT_EQ(Names(dir / folder), std::set<std::string>{}) << folder;
      }
    }
    EXPECT_TRUE(caught) << "the comparison was never caught writing";
  }
}

}  // namespace
}  // namespace tp
