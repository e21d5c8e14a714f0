// SPDX-License-Identifier: MIT
// tradepal-catalogue build over the other forms collectors keep disks in (ImageDisk and
// Teledisk floppies made with libdsk's dsktrans, a CD as BIN/CUE written from an xorriso
// ISO), over folders of images (--images) and over lists of sources (--from).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/AsNobody.h"
#include "support/DiskImages.h"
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

// The catalogue build writes of args (quiet), or a test failure and "" when it fails.
std::string Built(const test::TempDir& dir, std::vector<std::string> args) {
  // Each call writes the same OUT.DTA, so the bytes are handed back as a string: a test can then
  // hold several catalogues at once and compare them.
  const fs::path out = dir / "OUT.DTA";
  // The options go in front, the o of -qfo taking the path after it, so a caller's args may begin
  // with options of their own, such as --from.
  args.insert(args.begin(), {"build", "-qfo", out.string()});
  const ToolRun run = RunTool(args);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  return run.status == 0 ? ReadFile(out) : "";
}

// A labelled 720K floppy with files in two folders and a DESCRIPT.ION.
fs::path RawFloppy(const test::TempDir& dir) {
  const fs::path image = dir / "floppy.img";
  // Gives two records, README.TXT and TOOL.COM: DESCRIPT.ION is read for its descriptions, not
  // catalogued. The src folder stays behind in dir, and tests take files from it.
  WriteFile(dir / "src/README.TXT", "read me");
  WriteFile(dir / "src/DESCRIPT.ION", "README.TXT The first to read\r\n");
  WriteFile(dir / "src/UTILS/TOOL.COM", std::string(3000, 't'));
  test::MakeFatImage(image, 720, 12, "UTILS 1990");
  test::CopyIntoImage(image, {dir / "src/README.TXT", dir / "src/DESCRIPT.ION", dir / "src/UTILS"});
  return image;
}

// The ISO's 2048-byte sectors as a CD's 2352-byte ones of mode (1, or 2 form 1), in bin,
// with the sheet cue naming it.
void WriteBinCue(const fs::path& iso, int mode, const fs::path& bin, const fs::path& cue) {
  const std::string user = ReadFile(iso);
  std::string raw;
  // Each round adds exactly 2352 bytes: 12 + 4 + 2048 + 288 in mode 1, 12 + 4 + 8 + 2048 + 280 in
  // mode 2. The user data thus starts at byte 16 or 24 of a sector. The ISO's size must be a
  // multiple of 2048, or the last sector would come out short.
  for (std::size_t at = 0; at < user.size(); at += 2048) {
    // The count is needed: the literal begins with a zero byte, where a string built without it
    // would end.
    raw += std::string("\x00\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\x00", 12);
    // The address is the same in every sector; only the last byte, the mode as a number and not as
    // a digit, depends on the argument.
    raw += std::string("\x00\x02\x00", 3) + static_cast<char>(mode);
    if (mode == 2) raw += std::string(8, '\0');  // the subheader
    raw += user.substr(at, 2048);
    raw += std::string(mode == 1 ? 288 : 280, '\0');  // error codes, not checked
  }
  WriteFile(bin, raw);
  // The sheet names the bin without its folder, so the two must lie side by side. The second
  // track's indexes point past the end of the bin, which holds the data sectors alone.
  WriteFile(cue, "FILE \"" + bin.filename().string() + "\" BINARY\r\n  TRACK 01 MODE" +
                     std::to_string(mode) + "/2352\r\n    INDEX 01 00:00:00\r\n" +
                     "  TRACK 02 AUDIO\r\n    INDEX 00 59:00:00\r\n    INDEX 01 59:02:00\r\n");
}

TEST(CatalogueImages, ImdTd0AndBinCueGiveTheRecordsOfTheirRawImages) {
  test::TempDir dir;
  const fs::path raw = RawFloppy(dir);
  WriteFile(dir / "cd/README.TXT", "a CD");
  WriteFile(dir / "cd/GAMES/DOOM.EXE", std::string(5000, 'd'));
  const fs::path iso = dir / "cd.iso";
  test::MakeIsoImage(iso, dir / "cd", "SHAREWARE_CD", /*joliet=*/true);
  test::RunProgram({"dsktrans", "-otype", "imd", raw.string(), (dir / "floppy.imd").string()});
  test::RunProgram({"dsktrans", "-otype", "tele", raw.string(), (dir / "floppy.td0").string()});
  // The sheet's extension is in capitals here and in lower case below, so both spellings are
  // covered.
  WriteBinCue(iso, 1, dir / "mode1.bin", dir / "Mode1.CUE");
  WriteBinCue(iso, 2, dir / "mode2.bin", dir / "mode2.cue");
  const std::string floppy = Built(dir, {raw.string()});
  const std::string cd = Built(dir, {iso.string()});
  // Two files of 88 bytes each, 176 in all. Checked before the comparisons, since two empty
  // catalogues would be equal as well.
  ASSERT_EQ(floppy.size(), 2u * 88);
  ASSERT_EQ(cd.size(), 2u * 88);
  // The sources differ in file name, yet the bytes can be equal because the disk's name comes from
  // the label inside the image.
  EXPECT_EQ(Built(dir, {(dir / "floppy.imd").string()}), floppy);
  EXPECT_EQ(Built(dir, {(dir / "floppy.td0").string()}), floppy);
  EXPECT_EQ(Built(dir, {(dir / "Mode1.CUE").string()}), cd);
  EXPECT_EQ(Built(dir, {(dir / "mode2.cue").string()}), cd);
}

// An archive is told by its first bytes, read straight from its first cluster on FAT: on
// every width, in a folder, in a partition, and the same whatever the file is named.
TEST(CatalogueImages, ArchivesAreToldByTheirFirstBytesOnEveryFat) {
  test::TempDir dir;
  WriteFile(dir / "FILE_ID.DIZ", "\r\n  Commander Keen 1 - shareware\r\n");
  WriteFile(dir / "KEEN1.EXE", std::string(70000, 'k'));
  WriteFile(dir / "src/GAMES/PK.TXT", "PK");  // two bytes of a signature are no archive
  test::MakeZip(dir / "src/GAMES/KEEN.ZIP", {dir / "FILE_ID.DIZ", dir / "KEEN1.EXE"});
  // The same bytes under a name that says nothing of a ZIP: it must get the same description.
  fs::copy_file(dir / "src/GAMES/KEEN.ZIP", dir / "src/GAMES/KEEN.DAT");
  struct Case {
    int fat_bits, kilobytes;
    std::int64_t offset_sectors;
  };
  // In the last case the file system fills its partition: 10240 KB are 20480 sectors of 512 bytes,
  // the size given to the partition that starts at sector 2048.
  const Case cases[] = {{12, 1440, 0}, {16, 16 * 1024, 0}, {32, 40 * 1024, 0}, {16, 10240, 2048}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fat_bits);
    const fs::path image = dir / ("fat" + std::to_string(c.fat_bits) + ".img");
    // Two of the cases are FAT16 and share the name fat16.img, so the earlier image must go before
    // the partitioned one is made. Removing a file that is not there is no error.
    fs::remove(image);
    if (c.offset_sectors != 0) {
      test::MakePartitionedImage(image, 12, {"start=2048, size=20480, type=6"});
    }
    test::MakeFatImage(image, c.kilobytes, c.fat_bits, "GAMES", c.offset_sectors);
    // The offset is in bytes here but in sectors for MakeFatImage: 2048 * 512 = 1048576.
    test::CopyIntoImage(image, {dir / "src/GAMES"}, "", c.offset_sectors * 512);
    const ToolRun run = RunTool({"build", image.string(), "-qfo", (dir / "C.DTA").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const ToolRun dump = RunTool({"dump", (dir / "C.DTA").string()});
    EXPECT_NE(dump.out.find("KEEN.ZIP,GAMES,"), std::string::npos) << dump.out;
    EXPECT_NE(dump.out.find(",Commander Keen 1 - shareware\n"), std::string::npos) << dump.out;
    EXPECT_NE(dump.out.find("KEEN.DAT,GAMES,"), std::string::npos) << dump.out;
    // The second match must also be the last, so there are exactly two, KEEN.ZIP's and KEEN.DAT's.
    // With one match the left side is npos and the right is not; with three the positions differ.
    EXPECT_EQ(dump.out.find("shareware\n", dump.out.find("shareware\n") + 1),
              dump.out.rfind("shareware\n"))
        << dump.out;
    EXPECT_NE(dump.out.find("PK.TXT,GAMES,2,\n"), std::string::npos) << dump.out;
  }
}

TEST(CatalogueImages, WhatIsNoImageIsRefusedSayingWhatItSeemsToBe) {
  test::TempDir dir;
  const fs::path raw = RawFloppy(dir);
  const fs::path imd = dir / "floppy.imd";
  test::RunProgram({"dsktrans", "-otype", "imd", raw.string(), imd.string()});
  // The first 40 bytes are enough for the file to be taken for an ImageDisk image, but not to hold
  // a file system.
  WriteFile(dir / "cut.imd", ReadFile(imd).substr(0, 40));
  // No audio.bin is written: the refusal has to come from the sheet alone.
  WriteFile(dir / "audio.cue",
            "FILE \"audio.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
  WriteFile(dir / "lost.cue",
            "FILE \"lost.bin\" BINARY\n  TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\n");
  // The count keeps the zero byte that ends the signature.
  WriteFile(dir / "GAME.ARJ", std::string("\x60\xea\x29\x00", 4) + std::string(100, 'a'));
  WriteFile(dir / "notes.txt", "some notes\r\n");
  struct Case {
    std::string source, error;
  };
  const std::string neither =
      ": neither a folder nor a FAT or ISO 9660 disk image, nor a ZIP "
      "holding one; it seems to be ";
  const Case cases[] = {
      {"cut.imd", "cut.imd: ImageDisk image of no FAT file system"},
      {"audio.cue", "audio.cue: a CUE sheet of no data track (an audio CD)"},
      {"lost.cue", "lost.bin: cannot open: No such file or directory"},
      {"GAME.ARJ", "GAME.ARJ" + neither + "an ARJ archive"},
      {"notes.txt", "notes.txt" + neither + "a text file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const ToolRun run =
        RunTool({"build", (dir / c.source).string(), "-qo", (dir / "OUT.DTA").string()});
    EXPECT_EQ(run.status, 1);
    // Joining dir and the whole message as if it were a path works because each error begins with
    // a file name. For lost.cue that is the bin's name, not the sheet's.
    EXPECT_EQ(run.err, "tradepal-catalogue: " + (dir / c.error).string() + "\n");
  }

  // A FIFO is refused as before, never opened to see what it seems to be (no writer comes).
  ASSERT_EQ(::mkfifo((dir / "pipe.img").c_str(), 0600), 0);
  // Opening a FIFO to read blocks until a writer comes, so the tool runs as a process with a time
  // limit: a hang fails the test instead of stopping it.
  test::ToolProcess tool(dir.path(), {"build", "pipe.img", "-qo", "OUT.DTA"});
  EXPECT_EQ(tool.WaitAtMost(std::chrono::seconds(60)), 1);
  EXPECT_EQ(tool.Err(),
            "tradepal-catalogue: pipe.img: neither a folder nor a FAT or ISO 9660 "
            "disk image, nor a ZIP holding one\n");
}

TEST(CatalogueImages, ImagesTakesEveryImageUnderAFolderAsADiskOfItsOwn) {
  test::TempDir dir;
  const fs::path raw = RawFloppy(dir);
  const fs::path pile = dir / "pile";
  fs::create_directories(pile / "more");
  fs::copy_file(raw, pile / "A.IMG");
  test::RunProgram({"dsktrans", "-otype", "imd", raw.string(), (pile / "more/B.IMD").string()});
  test::MakeZip(pile / "C.ZIP", {raw});
  WriteFile(pile / "README.TXT", "my floppies");
  // Two files in a ZIP get the plain "no disk image" line, while ONE.ZIP, with a single file, gets
  // a line naming what it holds.
  test::MakeZip(pile / "TWO.ZIP", {pile / "README.TXT", dir / "src/UTILS/TOOL.COM"});
  test::MakeZip(pile / "ONE.ZIP", {pile / "README.TXT"});  // a text zipped alone

  const fs::path out = dir / "PILE.DTA";
  const ToolRun run = RunTool({"build", "-v", "--images", pile.string(), "-o", out.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  // A.IMG, more/B.IMD and C.ZIP hold the same floppy, so the pile equals that floppy given three
  // times. Built writes OUT.DTA, which leaves PILE.DTA alone.
  EXPECT_EQ(ReadFile(out), Built(dir, {raw.string(), raw.string(), raw.string()}));
  EXPECT_NE(run.err.find("disk UTILS 1990 (" + (pile / "more/B.IMD").string() + "): 2 files"),
            std::string::npos)
      << run.err;
  for (const char* passed : {"README.TXT", "TWO.ZIP"}) {
    EXPECT_NE(run.err.find((pile / passed).string() + ": no disk image; passed over"),
              std::string::npos)
        << run.err;
  }
  EXPECT_NE(run.err.find((pile / "ONE.ZIP").string() +
                         ": holds README.TXT, which is neither a FAT nor an ISO 9660 disk "
                         "image; passed over"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.out.find("6 files on 3 disks"), std::string::npos) << run.out;

  // Without --images the folder is one disk, and a note says what it holds.
  const ToolRun folder = RunTool({"build", pile.string(), "-fo", out.string()});
  ASSERT_EQ(folder.status, 0) << folder.err;
  // The two are A.IMG and more/B.IMD; C.ZIP is not counted, though it holds an image.
  EXPECT_EQ(folder.err, "tradepal-catalogue: " + pile.string() +
                            ": 2 of its files are disk images: give them as sources or use "
                            "--images\n");
  // As one plain folder the pile has six files: the two images, three ZIPs and README.TXT.
  EXPECT_EQ(ReadFile(out).size(), 6u * 88);
}

// A folder of the pile that cannot be listed is passed over under --keep-going, and the
// folders after it are still walked.
TEST(CatalogueImages, AnUnreadableFolderOfThePileIsPassedOver) {
  test::TempDir dir;
  const fs::path raw = RawFloppy(dir);
  const fs::path pile = dir / "pile";
  for (const char* folder : {"a", "b", "c"}) {
    fs::create_directories(pile / folder);
    fs::copy_file(raw, pile / folder / "DISK.IMG");
  }
  // The user nobody must be able to create PILE.DTA in dir and to walk the pile, so the folders
  // are handed over before b is closed.
  for (const fs::path& path : {dir.path(), pile, pile / "a", pile / "b", pile / "c"}) {
    test::GiveToNobody(path);
  }
  // Root could list b in spite of this, which is why the build below runs as nobody.
  fs::permissions(pile / "b", fs::perms::none);
  const fs::path out = dir / "PILE.DTA";
  const std::optional<int> status = test::RunAsNobody([&] {
    const ToolRun run =
        RunTool({"build", "--images", "--keep-going", "-qo", out.string(), pile.string()});
    // Only the two ends of the output are compared; the system's reason between them is left open.
    const bool said =
        run.err.starts_with("tradepal-catalogue: " + (pile / "b").string() + ": ") &&
        run.err.ends_with("; passed over\ntradepal-catalogue: 1 source passed over\n");
    // One number is all that comes back from the run as nobody, so both checks are folded into it:
    // 0 when the build ended with 1 and said what it should.
    return run.status == 1 && said ? 0 : 1;
  });
  if (!status) GTEST_SKIP() << "needs root to run as nobody";
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(ReadFile(out), Built(dir, {raw.string(), raw.string()}));
}

TEST(CatalogueImages, FromReadsTheSourcesOneALine) {
  test::TempDir dir;
  const fs::path raw = RawFloppy(dir);
  // Three sources: one line ends in CR LF, an empty line follows that must count for nothing, and
  // the last has no line end.
  WriteFile(dir / "list.txt", raw.string() + "\r\n\n" + raw.string() + "\n" + raw.string());
  // The three of the list and the one given beside it make four disks.
  EXPECT_EQ(Built(dir, {"--from", (dir / "list.txt").string(), raw.string()}),
            Built(dir, {raw.string(), raw.string(), raw.string(), raw.string()}));

  // - is standard input, in the tool's own process.
  test::ToolProcess tool(dir.path(), {"build", "-q", "--from", "-", "-o", "STDIN.DTA"},
                         dir / "list.txt");
  ASSERT_EQ(tool.WaitAtMost(std::chrono::seconds(60)), 0) << tool.Err();
  EXPECT_EQ(ReadFile(dir / "STDIN.DTA"), Built(dir, {raw.string(), raw.string(), raw.string()}));

  struct Case {
    std::vector<std::string> args;
    int status;
    std::string error;
  };
  // A list that cannot be read is a failure while working, status 1; a command line without a
  // source is wrong usage, status 2. The second case gives -o twice, which must not hide the
  // missing source.
  const Case cases[] = {
      {{"--from", (dir / "absent.txt").string()},
       1,
       (dir / "absent.txt").string() + ": cannot read the list: No such file or directory"},
      {{"-o", "X.DTA"}, 2, "build: give at least one SOURCE"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"build", "-qfo", (dir / "X.DTA").string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun run = RunTool(args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_TRUE(run.err.starts_with("tradepal-catalogue: " + c.error)) << run.err;
  }
}

TEST(CatalogueImages, WithoutLibdskAFloppyImageSaysWhatIsMissing) {
  test::TempDir dir;
  const fs::path raw = RawFloppy(dir);
  test::RunProgram({"dsktrans", "-otype", "imd", raw.string(), (dir / "floppy.imd").string()});
  ::setenv("TRADEPAL_HIDDEN_LIBRARIES", TRADEPAL_LIBDSK_SONAME, 1);
  // The process starts while the variable is set and inherits it; the variable is removed at once
  // so that later runs do not see it. The raw floppy.img comes first and must draw no message, as
  // only the IMD needs libdsk.
  test::ToolProcess tool(dir.path(), {"build", "-qo", "OUT.DTA", "floppy.img", "floppy.imd"});
  ::unsetenv("TRADEPAL_HIDDEN_LIBRARIES");
  EXPECT_EQ(tool.WaitAtMost(std::chrono::seconds(60)), 1);
  EXPECT_EQ(tool.Err(), std::string("tradepal-catalogue: floppy.imd: cannot read IMD and TD0 "
                                    "floppy images: ") +
                            TRADEPAL_LIBDSK_SONAME + " is not installed\n");
}

}  // namespace
}  // namespace tp
