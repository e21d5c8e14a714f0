// SPDX-License-Identifier: MIT
// tradepal-catalogue: its commands run in-process on real files in temporary folders.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "catalogue/CatalogueRecord.h"
#include "catalogue/RecordFile.h"
#include "catalogue_tool/records/CatalogueWriter.h"
#include "support/DiskImages.h"
#include "support/Harness.h"
#include "support/TempDir.h"
#include "support/ToolProcess.h"
#include "support/ToolRun.h"
#include "swap/SwapRecord.h"
#include "ui/Key.h"

namespace tp {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::RunTool;
using test::ToolRun;
using test::WriteFile;

// A catalogue record with every field placed by hand, and noise in the unread bytes.
std::string CatalogueBytes(std::string_view name, std::string_view disk,
                           std::array<std::uint8_t, 4> size, int desc_length,
                           std::string_view description) {
  // Starting from 88 bytes of 'Z' means that a reader which strays outside the five fields filled
  // in below shows a Z in its output. The name lies in bytes 1 to 12, the disk name in 28 to 38,
  // the size in 48 to 51, the description's length in 57 and its text in 58 to 87.
  std::string r(88, '\x5a');
  // The name must fit in 12 bytes: the blank count is unsigned, so a longer name would wrap it to
  // a huge number and append would throw. The disk name (11) and the description (30) are bound in
  // the same way.
  r.replace(1, 12, std::string(name).append(12 - name.size(), ' '));
  r.replace(28, 11, std::string(disk).append(11 - disk.size(), ' '));
  for (std::size_t i = 0; i < 4; ++i) r[48 + i] = static_cast<char>(size[i]);
  // The length is stored apart from the text, so a test can give one that doesn't match it, such
  // as 31 for a field of 30.
  r[57] = static_cast<char>(desc_length);
  // The filler is '#', not a blank, so the output tells how far the text was read: with length 5
  // "Hello" comes out alone, while any byte read beyond it would add a '#'.
  r.replace(58, 30, std::string(description).append(30 - description.size(), '#'));
  return r;
}

// A swap record is its fields end to end, 12 + 11 + 30 + 4 = 57 bytes, with no unread bytes
// between them. It has no length byte: the description is filled up with blanks, and the size
// comes last.
std::string SwapBytes(std::string_view name, std::string_view disk, std::string_view description,
                      std::array<std::uint8_t, 4> size) {
  std::string r = std::string(name).append(12 - name.size(), ' ');
  r += std::string(disk).append(11 - disk.size(), ' ');
  r += std::string(description).append(30 - description.size(), ' ');
  for (auto b : size) r += static_cast<char>(b);
  return r;
}

// A catalogue made with the tool's import from listing lines.
fs::path ImportedCatalogue(const test::TempDir& dir, const std::string& name,
                           const std::string& listing) {
  WriteFile(dir / (name + ".txt"), listing);
  // Without --keep-order the import sorts by name, so the records need not stand in the order of
  // the listing.
  const ToolRun run =
      RunTool({"import", (dir / (name + ".txt")).string(), "-o", (dir / name).string()});
  // An ASSERT can't be used here, since it returns without a value and this function returns a
  // path. A failed import is recorded, and the calling test goes on.
  EXPECT_EQ(run.status, 0) << run.err;
  return dir / name;
}

TEST(CatalogueToolDump, CatalogueAsCsvWithNotes) {
  test::TempDir dir;
  // Two whole records and the first 12 bytes of a third make 88 + 88 + 12 = 188 bytes. The cut
  // comes after the eleventh character of the name, so PART.ZIP survives, while its disk name "D"
  // at byte 28 and its size 1 at byte 48 are lost.
  WriteFile(
      dir / "ARKIVAR.DTA",
      CatalogueBytes("A,B.TXT", "DISK 1", {0xFF, 0xFF, 0x00, 0x00}, 5, "Hello") +
          CatalogueBytes("\x81\x42\"Q\".COM", "\xC9\xCD", {0xFF, 0xFF, 0xFF, 0xFF}, 31, "over") +
          CatalogueBytes("PART.ZIP", "D", {1, 0, 0, 0}, 0, "").substr(0, 12));
  // Not a whole number of records: refused, unless forced.
  const ToolRun refused = RunTool({"dump", (dir / "ARKIVAR.DTA").string()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_NE(refused.err.find("188 bytes are not a whole number of 88-byte catalogue records"),
            std::string::npos)
      << refused.err;
  const ToolRun run = RunTool({"dump", "--force", (dir / "ARKIVAR.DTA").string()});
  EXPECT_EQ(run.status, 0);
  // Fields with a comma or a quote are quoted, and inner quotes doubled. Bytes of code page 437
  // come out as UTF-8: 0x81 as ü, 0xC9 0xCD as the two box characters. Four bytes of 0xFF are
  // 4294967295, which single precision rounds to 4294967296. Length 31 is read as 30, so "over"
  // brings its 26 fillers along. What the partial record lacks reads as empty or 0.
  EXPECT_EQ(run.out,
            "record,file_name,disk_name,size,description\n"
            "1,\"A,B.TXT\",DISK 1,65535,Hello\n"
            "2,\"üB\"\"Q\"\".COM\",╔═,4294967296,over##########################\n"
            "3,PART.ZIP,,0,\n");
  // --padded: every field as stored, the blanks that fill it to its width too.
  EXPECT_EQ(RunTool({"dump", "--force", "--padded", (dir / "ARKIVAR.DTA").string()}).out,
            "record,file_name,disk_name,size,description\n"
            "1,\"A,B.TXT     \",DISK 1     ,65535,Hello                         \n"
            "2,\"üB\"\"Q\"\".COM   \",╔═         ,4294967296,over##########################\n"
            "3,PART.ZIP    ,           ,0,                              \n");
  // These notes belong to the first forced dump, held in run, and not to the padded one just
  // above. Forcing the dump lets the rows out but doesn't silence what is odd about them.
  EXPECT_NE(run.err.find("record 2: its description length 31 is above 30"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("record 3 is partial (12 of 88 bytes"), std::string::npos) << run.err;
}

TEST(CatalogueToolDump, SwapListsByNameOrOption) {
  test::TempDir dir;
  // The size is stored low byte first: 00 80 00 00 is 0x8000, or 32768.
  const std::string list = SwapBytes("ZED.ARJ", "BACKUP", "Last one", {0x00, 0x80, 0x00, 0x00});
  const std::string expected =
      "record,file_name,disk_name,size,description\n"
      "1,ZED.ARJ,BACKUP,32768,Last one\n";
  WriteFile(dir / "home.swp", list);
  WriteFile(dir / "list.bin", list);
  // The same bytes under two names: the .swp ending, here in lower case, is enough to have the
  // file read as a swap list, while list.bin needs --swap.
  EXPECT_EQ(RunTool({"dump", (dir / "home.swp").string()}).out, expected);
  EXPECT_EQ(RunTool({"dump", (dir / "list.bin").string(), "--swap"}).out, expected);

  // A comparison that found nothing missing leaves an empty list: a header and no rows.
  WriteFile(dir / "VISITOR.SWP", "");
  // An empty swap list is a valid result with status 0. An empty catalogue, by contrast, fails the
  // command with status 1, so the two kinds of file must not share one check for emptiness.
  const ToolRun empty = RunTool({"dump", (dir / "VISITOR.SWP").string()});
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.out, "record,file_name,disk_name,size,description\n");
}

// The command and the menu-driven comparison get the same two catalogues, and their lists must
// agree byte for byte. The interactive side serves as the expected value, so no list is spelled
// out here.
TEST(CatalogueToolCompare, WritesTheListsOfTheInteractiveComparison) {
  test::Harness h;
  h.WriteDefaultSettings();
  // The demo's own pair, and a home catalogue out of order with an unmatched long description.
  const std::string listings[][2] = {
      {ReadFile(fs::path(TRADEPAL_DEMO_LISTINGS) / "owner.txt"),
       ReadFile(fs::path(TRADEPAL_DEMO_LISTINGS) / "visitor.txt")},
      {"C.ZIP|D1|300|third\nA.ZIP|D1|100|first\nE.ZIP|D2|500|"
       "a description of thirty chars!\n",
       "A.ZIP|V|100|first\nB.ZIP|V|200|second\nC.ZIP|V|300|third\n"},
  };
  // The second pair pins down the walk on unsorted input. Home is C, A, E and the visitor has A,
  // B, C. C matches the visitor's third record, and the search for A goes on from there, not from
  // the start, so A counts as missing although the visitor has it. The visitor's list thus holds A
  // and E. A comparison by sets would give E alone and fail here.
  for (const auto& pair : listings) {
    test::TempDir work;
    WriteFile(work / "home.txt", pair[0]);
    WriteFile(work / "visitor.txt", pair[1]);
    fs::create_directories(h.DriveFile('c', "ARKIVAR"));
    fs::create_directories(h.DriveFile('a', ""));
    const fs::path home = h.DriveFile('c', "ARKIVAR/ARKIVAR.DTA");
    const fs::path visitor = h.DriveFile('a', "ARKIVAR.DTA");
    for (const auto& [listing, catalogue] :
         {std::pair{work / "home.txt", home}, std::pair{work / "visitor.txt", visitor}}) {
      // The drive files of h outlive a round, so the second import needs --force to replace them.
      // Without --keep-order the import would sort the second home catalogue, and the out-of-order
      // case would be gone.
      ASSERT_EQ(
          RunTool({"import", listing.string(), "-o", catalogue.string(), "--force", "--keep-order"})
              .status,
          0);
    }

    // The interactive comparison: swap shop, "Compare Collections", a key for its prompt.
    test::Harness interactive;
    // A new harness for each pair starts with no lists from the round before, so the existence
    // checks below can't be met by old files.
    interactive.WriteDefaultSettings();
    fs::create_directories(interactive.DriveFile('c', "ARKIVAR"));
    fs::create_directories(interactive.DriveFile('a', ""));
    fs::copy_file(home, interactive.DriveFile('c', "ARKIVAR/ARKIVAR.DTA"));
    fs::copy_file(visitor, interactive.DriveFile('a', "ARKIVAR.DTA"));
    interactive.keys.Add({"2", "2", ui::keys::kEnter});
    EXPECT_FALSE(interactive.Run());  // still in the swap-shop menu: the lists stay
    ASSERT_TRUE(fs::exists(interactive.dir / "VISITOR.SWP"));
    ASSERT_TRUE(fs::exists(interactive.dir / "HOME.SWP"));

    const ToolRun run =
        RunTool({"compare", home.string(), visitor.string(), "--out", work.path().string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(work / "VISITOR.SWP"), ReadFile(interactive.dir / "VISITOR.SWP"));
    EXPECT_EQ(ReadFile(work / "HOME.SWP"), ReadFile(interactive.dir / "HOME.SWP"));
    // Two empty lists would also be equal, so this makes sure that the comparison above had
    // something to compare.
    EXPECT_GT(ReadFile(work / "VISITOR.SWP").size(), 0u);
    // The catalogues are read, never changed.
    EXPECT_EQ(ReadFile(home), ReadFile(interactive.DriveFile('c', "ARKIVAR/ARKIVAR.DTA")));
  }
}

TEST(CatalogueToolCompare, PrintsCountsAndTotals) {
  test::TempDir dir;
  const auto home = ImportedCatalogue(dir, "home.dta", "A|H|10|\nC|H|20|\nE|H|4000000000|\n");
  const auto visitor = ImportedCatalogue(dir, "visitor.dta", "B|V|5|\nC|V|20|\nD|V|7|\n");
  const ToolRun run =
      RunTool({"compare", home.string(), visitor.string(), "--out", dir.path().string()});
  ASSERT_EQ(run.status, 0) << run.err;
  // C is on both sides and drops out. The owner's A and E come to 10 + 4,000,000,000 bytes, the
  // visitor's B and D to 5 + 7 = 12. Near four thousand million, single-precision values lie 256
  // apart, so the total comes out exact only if it is summed in a wider type. 4,000,000,010
  // divided by 2^30 is about 3.7.
  EXPECT_EQ(run.out,
            "VISITOR.SWP: 2 files, 4,000,000,010 bytes (3.7 GB): the owner's files the visitor "
            "lacks\n"
            "HOME.SWP: 2 files, 12 bytes: the visitor's files the owner lacks\n");
}

TEST(CatalogueToolCompare, MissingOrEmptyCatalogueIsReportedAndLeftAlone) {
  test::TempDir dir;
  const auto home = ImportedCatalogue(dir, "home.dta", "A|H|10|\n");
  WriteFile(dir / "empty.dta", "");
  // The list from before stands in the output folder itself, so a command that opened its outputs
  // before checking both catalogues would wipe it.
  WriteFile(dir / "HOME.SWP", "earlier list");
  struct Case {
    fs::path home, visitor;
    std::string message;
  };
  const Case cases[] = {
      {dir / "none.dta", home, "none.dta: no such catalogue"},
      {home, dir / "empty.dta", "empty.dta: the catalogue is empty"},
      {home, dir.path(), ": not a regular file"},
  };
  for (const Case& c : cases) {
    const ToolRun run =
        RunTool({"compare", c.home.string(), c.visitor.string(), "--out", dir.path().string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // One failure gives exactly one line, with no second message from a later step.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  // Opening a missing catalogue in a mode that creates files would leave an empty none.dta behind.
  EXPECT_FALSE(fs::exists(dir / "none.dta"));
  EXPECT_TRUE(fs::exists(dir / "empty.dta"));
  EXPECT_EQ(ReadFile(dir / "HOME.SWP"), "earlier list");
}

TEST(CatalogueToolBuild, TreesBecomeSortedRecordsOfTheirDisks) {
  test::TempDir dir;
  WriteFile(dir / "GAMES_DISK_NUMBER_1/zork.dat", "0123456789");
  fs::create_directories(dir / "GAMES_DISK_NUMBER_1/sub");
  WriteFile(dir / "GAMES_DISK_NUMBER_1/sub/Adventure_Long.txt", "abc");
  WriteFile(dir / "UTILS/MIDDLE.COM", "");
  WriteFile(dir / "UTILS/Ärger.txt", "x");
  // The link points to its sibling folder sub. Following it would bring in Adventure_Long.txt a
  // second time, and the check for four records below would fail.
  fs::create_directory_symlink("sub", dir / "GAMES_DISK_NUMBER_1/link");  // not walked twice
  const fs::path out = dir / "BUILT.DTA";
  // UTILS is given with a slash at its end, and its records must still carry the disk name UTILS,
  // not an empty one.
  const ToolRun run = RunTool({"build", (dir / "GAMES_DISK_NUMBER_1").string(),
                               (dir / "UTILS/").string(), "-o", out.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("name cut to 12 characters"), std::string::npos);

  struct Expected {
    std::string name, disk;
    float size;
  };
  // The records of both disks are sorted together by their stored bytes, taken as unsigned: A
  // (0x41), M (0x4D), z (0x7A), then Ä, which is 0x8E in code page 437. Compared as signed
  // characters, 0x8E would be negative and come first. Names are cut to 12 bytes and disk names to
  // 11.
  const Expected expected[] = {
      {"Adventure_Lo", "GAMES_DISK_", 3.0f},
      {"MIDDLE.COM  ", "UTILS      ", 0.0f},
      {"zork.dat    ", "GAMES_DISK_", 10.0f},
      {"\x8Erger.txt   ", "UTILS      ", 1.0f},
  };
  const std::string bytes = ReadFile(out);
  ASSERT_EQ(bytes.size(), 4 * catalogue::kCatalogueRecordLength);
  for (std::size_t i = 0; i < 4; ++i) {
    const auto* record = reinterpret_cast<const std::uint8_t*>(bytes.data()) + i * 88;
    const catalogue::CatalogueRecord decoded({record, 88});
    EXPECT_EQ(decoded.FileName(), expected[i].name);
    EXPECT_EQ(decoded.DiskName(), expected[i].disk);
    EXPECT_EQ(catalogue::DecodeFileSize(decoded.FileSize()), expected[i].size);
    EXPECT_EQ(catalogue::DecodeDescription(decoded), std::string(30, ' '));
    // These bytes are written as zero. Offsets 58 and 87 are the first and last byte of the
    // description, which still decodes to thirty blanks: the blanks come from the decoding, not
    // from the file.
    for (std::size_t b : {0u, 13u, 27u, 39u, 47u, 52u, 56u, 58u, 87u}) EXPECT_EQ(record[b], 0) << b;
  }

  // DOS names in upper case on request; an existing catalogue is replaced only with --force.
  EXPECT_EQ(RunTool({"build", (dir / "UTILS").string(), "-o", out.string()}).status, 1);
  // The refused build must leave the old catalogue whole, not emptied or half replaced.
  EXPECT_EQ(ReadFile(out), bytes);
  ASSERT_EQ(
      RunTool({"build", (dir / "UTILS").string(), "-o", out.string(), "--upper", "--force"}).status,
      0);
  EXPECT_EQ(ReadFile(out).substr(1, 12), "MIDDLE.COM  ");
  // The second record starts at byte 88 and its name one byte further on, hence 89.
  EXPECT_EQ(ReadFile(out).substr(89, 12),
            "\x8E"
            "RGER.TXT   ");
}

TEST(CatalogueToolBuild, CutNamesAreSummedUpOnceQuietedOrListed) {
  test::TempDir dir;
  // The name carries terminal control sequences: one that sets the window title, ended by 0x07,
  // and one that clears the screen. Printed raw, they would act on the terminal of whoever runs
  // the command.
  const std::string hostile = "evil\x1b]0;owned\x07\x1b[2J_long_name.txt";
  // changelog.De is exactly 12 characters long and stays uncut, but both longer changelog names on
  // this disk are cut to it. That gives the two collisions counted below.
  for (const std::string& name : std::vector<std::string>{"changelog.Debian", "changelog.Debian.gz",
                                                          "changelog.De", "short.txt", hostile}) {
    WriteFile(dir / "DISK" / name, "x");
  }
  WriteFile(dir / "OTHER/changelog.Debian", "x");  // another disk: no collision there
  const std::string disk = (dir / "DISK").string(), other = (dir / "OTHER").string();
  const std::string out = (dir / "C.DTA").string();

  const ToolRun summed = RunTool({"build", disk, other, "-o", out});
  ASSERT_EQ(summed.status, 0) << summed.err;
  // Four names are cut: two changelogs on DISK, the one on OTHER and the name with control
  // sequences. Only the first two collide, since names are compared within their own disk. Control
  // characters count as characters that the code page lacks, which gives the second line.
  EXPECT_EQ(summed.err,
            "tradepal-catalogue: 4 names cut to 12 characters; 2 of them the same as another "
            "name on their disk (--verbose lists them)\n"
            "tradepal-catalogue: 1 name with characters code page 437 lacks stored with ? "
            "(--verbose lists them)\n");

  // Here -f and -o are joined in one argument. The force is needed because the first build already
  // left C.DTA in place.
  const ToolRun quiet = RunTool({"build", "-q", disk, other, "-fo", out});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out + quiet.err, "");

  const ToolRun listed = RunTool({"build", "--verbose", disk, other, "-fo", out});
  EXPECT_EQ(listed.status, 0);
  EXPECT_EQ(std::count(listed.err.begin(), listed.err.end(), '\n'), 4 + 1 + 2 + 2) << listed.err;
  EXPECT_NE(listed.err.find("disk DISK (" + disk + "): 5 files, 5 bytes\n"), std::string::npos);
  EXPECT_NE(listed.err.find("DISK/changelog.Debian.gz: name cut to 12 characters, changelog.De, "
                            "the same as another name on disk DISK\n"),
            std::string::npos)
      << listed.err;
  EXPECT_NE(listed.err.find("OTHER/changelog.Debian: name cut to 12 characters, changelog.De\n"),
            std::string::npos)
      << listed.err;
  // A name's control characters reach the terminal as escapes only.
  EXPECT_NE(listed.err.find("evil\\x1b]0;owned\\x07\\x1b[2J_long_name.txt"), std::string::npos);
  EXPECT_EQ(listed.err.find('\x1b'), std::string::npos);
  EXPECT_EQ(listed.err.find('\x07'), std::string::npos);
}

// Both cases are run under a known umask, and the results are only checked after the old one is
// back.
TEST(CatalogueToolFiles, NewFilesFollowTheUmaskReplacedOnesKeepTheirMode) {
  test::TempDir dir;
  WriteFile(dir / "l.txt", "A | D | 1 |\n");
  const std::string listing = (dir / "l.txt").string(), out = (dir / "C.DTA").string();
  // The umask belongs to the whole process, and the tool runs inside it. No ASSERT may stand
  // between here and the restoring call, since its early return would leave later tests with this
  // mask. A new file then gets 0666 without 027, which is 0640.
  const mode_t saved = ::umask(027);
  const int made = RunTool({"import", listing, "-o", out}).status;
  // The mode is read afresh at each call: once for the new file, and again in the last check for
  // the replaced one.
  const auto mode = [&] { return fs::status(out).permissions() & fs::perms::all; };
  const fs::perms fresh = mode();
  // 0600 differs from the 0640 that a new file would get, so a replacement that takes its mode
  // from the umask is noticed.
  fs::permissions(out, fs::perms::owner_read | fs::perms::owner_write);
  const int replaced = RunTool({"import", listing, "-fo", out}).status;
  ::umask(saved);
  EXPECT_EQ(made, 0);
  EXPECT_EQ(replaced, 0);
  EXPECT_EQ(fresh, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(mode(), fs::perms::owner_read | fs::perms::owner_write);
}

// A file made immutable with chattr for as long as this lives: then neither written nor
// renamed over, even by root. Not made so where the file system has no such flag.
class Immutable {
 public:
  explicit Immutable(const fs::path& file)
      : file_(file),
        set_(std::system(("chattr +i " + file_.string() + " 2>/dev/null").c_str()) == 0) {}
  // The flag is cleared only if this object set it. While it is set the file can't be deleted, so
  // the temporary folder could not be removed either.
  ~Immutable() {
    if (set_ && std::system(("chattr -i " + file_.string()).c_str()) != 0) ADD_FAILURE();
  }
  // A copy would clear the flag when it is destroyed, while the first object still counts on it.
  Immutable(const Immutable&) = delete;
  Immutable& operator=(const Immutable&) = delete;
  bool Set() const { return set_; }

 private:
  // file_ must stay declared before set_: members are initialised in the order of their
  // declaration, and the command that gives set_ its value is built from file_.
  fs::path file_;
  bool set_;
};

// A new file that cannot be renamed into place (over an immutable one) fails the command, and
// what stood there stays.
TEST(CatalogueToolFiles, AnOutputThatCannotTakeItsPlaceFailsAndLeavesTheOldFile) {
  test::TempDir dir;
  WriteFile(dir / "DISK/A.TXT", "abc");
  const fs::path out = dir / "C.DTA";
  WriteFile(out, "the catalogue from before");
  // Declared after dir and thus destroyed before it, so the flag is gone by the time the folder is
  // cleaned up.
  const Immutable immutable(out);
  if (!immutable.Set()) GTEST_SKIP() << "needs root and a file system with immutable files";
  const ToolRun run = RunTool({"build", (dir / "DISK").string(), "-fo", out.string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "tradepal-catalogue: cannot write " + out.string() + ": Operation not permitted\n");
  EXPECT_EQ(ReadFile(out), "the catalogue from before");
  // The two entries are DISK and C.DTA. A temporary file left over from the failed write would be
  // a third.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

// A FAT stick mounted in user space (fusefat) makes no unnamed files and sets no modes: the
// output has its temporary name there from the start, keeps the mode the stick gives it, and
// nothing else is left.
TEST(CatalogueToolFiles, AFileSystemWithoutUnnamedFilesOrModesGetsItsOutput) {
  test::TempDir dir;
  const fs::path image = dir / "stick.img", stick = dir / "stick";
  test::MakeFatImage(image, 2048, 12, "");  // no label, which fusefat would list as a file
  fs::create_directories(stick);
  const std::string mount = "fusefat -o rw+ " + image.string() + " " + stick.string();
  // The user is checked first, so without root no mount is tried. If the mount fails, the test is
  // skipped before the unmounting guard exists.
  if (::geteuid() != 0 || std::system((mount + " >/dev/null 2>&1").c_str()) != 0) {
    GTEST_SKIP() << "needs root and fusefat";
  }
  // The guard is made only once the stick is mounted, and is destroyed before dir, so the mount is
  // gone when the folder is deleted. It also runs when an ASSERT below returns early. MNT_DETACH
  // lets the unmount succeed even while something still holds the stick.
  struct Unmount {
    ~Unmount() { ::umount2(dir.c_str(), MNT_DETACH); }
    fs::path dir;
  } unmount{stick};
  WriteFile(dir / "l.txt", "A | D | 1 |\n");
  // The paths are relative to dir, the folder given first. The bounded wait makes an import that
  // hangs on the mounted stick a failure after 60 seconds rather than a test that never ends.
  test::ToolProcess import(dir.path(), {"import", "l.txt", "-o", "stick/C.DTA"});
  ASSERT_EQ(import.WaitAtMost(std::chrono::seconds(60)), 0) << import.Err();
  EXPECT_EQ(fs::file_size(stick / "C.DTA"), 88u);
  EXPECT_EQ(std::distance(fs::directory_iterator(stick), fs::directory_iterator()), 1);
}

TEST(CatalogueToolDump, SpreadsheetKeepsFormulasFromRunning) {
  test::TempDir dir;
  std::string bytes;
  // The first four names begin with a character that makes a spreadsheet read a cell as a formula.
  // S=E has its equals sign inside and must come out unchanged.
  for (const char* name : {"=1+1", "+B", "-C", "@D", "S=E"}) {
    bytes += CatalogueBytes(name, "@DISK", {1, 0, 0, 0}, 0, "");
  }
  WriteFile(dir / "C.DTA", bytes);
  const ToolRun plain = RunTool({"dump", (dir / "C.DTA").string()});
  EXPECT_NE(plain.out.find("\n1,=1+1,@DISK,1,\n"), std::string::npos) << plain.out;
  const ToolRun quoted = RunTool({"dump", "--spreadsheet", (dir / "C.DTA").string()});
  EXPECT_EQ(quoted.status, 0);
  std::string expected = "record,file_name,disk_name,size,description\n";
  const char* const names[] = {"'=1+1", "'+B", "'-C", "'@D", "S=E"};
  // The apostrophe goes before the disk name as well, so the protection isn't limited to the file
  // name. Row 1 reads 1,'=1+1,'@DISK,1, with an empty description at its end.
  for (int i = 0; i < 5; ++i) expected += std::to_string(i + 1) + ',' + names[i] + ",'@DISK,1,\n";
  EXPECT_EQ(quoted.out, expected);
}

TEST(CatalogueToolImport, DemoListingsImportCleanlyInOrder) {
  for (const char* name : {"owner.txt", "visitor.txt", "club.txt"}) {
    test::TempDir dir;
    const fs::path listing = fs::path(TRADEPAL_DEMO_LISTINGS) / name;
    const ToolRun run = RunTool({"import", listing.string(), "-o", (dir / "C.DTA").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    // No notes at all means that none of the listing's fields had to be cut or had characters
    // replaced.
    EXPECT_EQ(run.err, "") << name;
    // Imported as listed, the records stand in the same order: the listing is sorted.
    const ToolRun kept =
        RunTool({"import", listing.string(), "-o", (dir / "K.DTA").string(), "--keep-order"});
    EXPECT_EQ(ReadFile(dir / "C.DTA"), ReadFile(dir / "K.DTA")) << name;
    // At least 100 records, so that two empty or nearly empty catalogues can't pass as equal.
    EXPECT_GE(ReadFile(dir / "C.DTA").size(), 100u * 88u) << name;
  }
}

TEST(CatalogueToolImport, LongFieldsAreCutAndBadLinesRefused) {
  test::TempDir dir;
  WriteFile(dir / "cut.txt",
            "# a comment\n\nVERYLONGNAME.TEXT | DISK | 7 | " + std::string(31, 'd') + "\n");
  const ToolRun cut =
      RunTool({"import", (dir / "cut.txt").string(), "-o", (dir / "CUT.DTA").string()});
  ASSERT_EQ(cut.status, 0) << cut.err;
  EXPECT_NE(cut.err.find("cut.txt:3: the name cut to 12"), std::string::npos) << cut.err;
  EXPECT_NE(cut.err.find("cut.txt:3: the description cut to 30"), std::string::npos);
  const std::string bytes = ReadFile(dir / "CUT.DTA");
  EXPECT_EQ(bytes.substr(1, 12), "VERYLONGNAME");
  // The length byte follows the cut text: 30, not the 31 characters of the listing.
  EXPECT_EQ(bytes[57], 30);

  // A line without end (a device, a binary file) is refused at a bound, not read on and on.
  for (const std::string& line :
       {std::string("NAME | DISK\n"), std::string("NAME | DISK | 12x | desc\n"),
        std::string(" | DISK | 1 |\n"), std::string("NAME | DISK | 4294967296 |\n"),
        "NAME | DISK | 1 | " + std::string(100000, 'd')}) {
    WriteFile(dir / "bad.txt", "OK.ZIP | D | 1 |\n" + line);
    const ToolRun run =
        RunTool({"import", (dir / "bad.txt").string(), "-o", (dir / "BAD.DTA").string()});
    EXPECT_EQ(run.status, 1) << line;
    EXPECT_NE(run.err.find("bad.txt:2: "), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir / "BAD.DTA")) << line;
  }
}

// A character written in more bytes than it needs is broken UTF-8, not the character: each of
// its bytes is stored as "?" with a note, as for any other broken sequence.
TEST(CatalogueToolImport, OverlongUtf8IsBrokenUtf8) {
  // In the first case C1 A4 carries the bits 00001 and 100100, together 0x64 or "d", which fits in
  // one byte, so the two-byte form is refused. The last two cases are valid and keep a decoder
  // honest that would refuse all sequences of several bytes.
  const struct {
    std::string utf8;
    std::string stored;
    bool noted;
  } cases[] = {
      {"\xC1\xA4", "??", true},            // "d" in two bytes
      {"\xC0\xBC", "??", true},            // "<" in two bytes
      {"\xE0\x80\xAF", "???", true},       // "/" in three
      {"\xF0\x80\x80\xAF", "????", true},  // "/" in four
      {"\xC3\xA9", "\x82", false},         // e acute, as short as it can be
      {"\xE2\x96\x91", "\xB0", false},     // a shade block in three bytes
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    // The angle brackets fence the sequence in, so a decoder that swallows the byte after a broken
    // sequence loses the ">" and fails.
    WriteFile(dir / "l.txt", "A | D | 1 | <" + c.utf8 + ">\n");
    const ToolRun run =
        RunTool({"import", (dir / "l.txt").string(), "-fo", (dir / "L.DTA").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string record = ReadFile(dir / "L.DTA");
    EXPECT_EQ(record.substr(58, static_cast<unsigned char>(record[57])), "<" + c.stored + ">");
    // The note is checked both ways: it must appear for broken sequences and must not appear for
    // characters that the code page has.
    EXPECT_EQ(run.err.find("l.txt:1: the description has characters code page 437 lacks") !=
                  std::string::npos,
              c.noted)
        << run.err;
  }
}

TEST(CatalogueToolArguments, UsageErrorsAndMissingFiles) {
  test::TempDir dir;
  WriteFile(dir / "empty.dta", "");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const std::string missing = (dir / "missing.dta").string();
  // Status 2 is for a command line that can't be understood, 1 for a command that was understood
  // but failed on its files. The last case is wrong in several places, with an empty home
  // catalogue, a missing visitor and a missing output folder, and must still report only the
  // first.
  const Case cases[] = {
      {{}, 2, "give a command"},
      {{"frob"}, 2, "unknown command frob"},
      {{"dump"}, 2, "dump: missing FILE"},
      {{"dump", "a", "b"}, 2, "more than one FILE"},
      {{"dump", "a", "--width"}, 2, "unknown option --width"},
      {{"compare", "a"}, 2, "give HOME and VISITOR"},
      {{"compare", "a", "b", "--out"}, 2, "--out needs a DIR"},
      {{"build", "-o"}, 2, "-o needs a FILE"},
      {{"build", dir.path().string()}, 2, "-o FILE"},
      {{"import"}, 2, "missing LISTING"},
      {{"dump", missing}, 1, "missing.dta: no such catalogue"},
      // A CSI in the name, as UTF-8 and as a raw byte: escapes, never the control.
      {{"dump", (dir / "csi\xc2\x9b\x9b.dta").string()},
       1,
       "csi\\xc2\\x9b\\x9b.dta: no such catalogue"},
      {{"dump", (dir / "empty.dta").string()}, 1, "the catalogue is empty"},
      {{"build", missing, "-o", (dir / "x.dta").string()}, 1, "no such file or folder"},
      {{"build", (dir / "none").string(), "-o", (dir / "x.dta").string()},
       1,
       "no such file or folder"},
      {{"import", missing, "-o", (dir / "x.dta").string()}, 1, "cannot read the listing"},
      {{"compare", (dir / "empty.dta").string(), missing, "--out", missing}, 1, "is empty"},
  };
  for (const Case& c : cases) {
    const ToolRun run = RunTool(c.args);
    EXPECT_EQ(run.status, c.status) << c.message;
    EXPECT_EQ(run.out, "") << c.message;
    EXPECT_TRUE(run.err.starts_with("tradepal-catalogue: ")) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  // This path was also passed as the output folder of compare, so it would exist if the folder
  // were made before the catalogues were checked.
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_TRUE(fs::exists(dir / "empty.dta"));

  for (const char* command : {"dump", "compare", "build", "import"}) {
    // Help that was asked for is a success: it goes to standard output with status 0, and no FILE
    // or other argument is demanded first.
    const ToolRun help = RunTool({command, "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with(std::string("Usage: tradepal-catalogue ") + command));
  }
  EXPECT_EQ(RunTool({"--help"}).status, 0);
}

}  // namespace
}  // namespace tp
