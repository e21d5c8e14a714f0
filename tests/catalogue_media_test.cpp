// SPDX-License-Identifier: MIT
// tradepal-catalogue build on real media: FAT and ISO 9660 images, partitioned images and ZIPs
// holding an image, all made by the system's own tools, read back record by record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "catalogue/CatalogueRecord.h"
#include "catalogue_tool/sources/SharedLibrary.h"
#include "support/AsNobody.h"
#include "support/DiskImages.h"
#include "support/Harness.h"
#include "support/SwapRecords.h"
#include "support/TempDir.h"
#include "support/ToolProcess.h"
#include "support/ToolRun.h"
#include "ui/Key.h"

namespace tp {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::RunTool;
using test::ToolRun;
using test::WriteFile;

// A record's fields as stored, the names without their padding.
struct Record {
  // The literals in the tests fill these members by position, and the defaulted comparison goes
  // through them in this order, so moving a member changes both the meaning of the literals and
  // the sorting.
  std::string name, disk;
  std::uint32_t size = 0;
  std::string description;
  bool operator==(const Record&) const = default;
  // Compares name, disk, size and then description, the order std::sort uses below. Two
  // DESCRIPT.ION records of one disk are thus ordered by their sizes.
  auto operator<=>(const Record&) const = default;
};

// Lets GoogleTest print a record by its fields when a comparison fails. It has to stay in the
// namespace of Record, where the lookup by argument type finds it.
std::ostream& operator<<(std::ostream& out, const Record& r) {
  return out << '{' << r.name << ", " << r.disk << ", " << r.size << ", \"" << r.description
             << "\"}";
}

// For a text of blanks alone find_last_not_of gives npos, and npos + 1 wraps to 0, so the result
// is empty. "GAME.ZIP" with four blanks after it has its last other character at 7 and keeps 8
// characters.
std::string Unpadded(std::string_view text) {
  return std::string(text.substr(0, text.find_last_not_of(' ') + 1));
}

// The records of the catalogue, sorted so that equal names compare in a fixed order.
std::vector<Record> Records(const fs::path& catalogue_path) {
  const std::string bytes = ReadFile(catalogue_path);
  // This check does not end the function: with a wrong length the whole records are still read,
  // and the loop's bound leaves out a partial one at the end.
  EXPECT_EQ(bytes.size() % catalogue::kCatalogueRecordLength, 0u);
  std::vector<Record> records;
  for (std::size_t at = 0; at + 88 <= bytes.size(); at += 88) {
    const catalogue::CatalogueRecord r(
        {reinterpret_cast<const std::uint8_t*>(bytes.data()) + at, 88});
    std::uint32_t size = 0;
    // The size is stored lowest byte first, so the loop starts at the highest. 3000 is stored as
    // B8 0B 00 00: size stays 0 for two rounds, becomes 0x0B and then 0x0BB8.
    for (int i = 3; i >= 0; --i) size = (size << 8) | r.FileSize()[static_cast<std::size_t>(i)];
    // The description is cut by its stored length and not by its padding, so blanks counted in
    // that length stay and make a comparison fail.
    records.push_back(
        {Unpadded(r.FileName()), Unpadded(r.DiskName()), size,
         std::string(r.Description().substr(0, static_cast<std::size_t>(r.DescLength())))});
  }
  std::sort(records.begin(), records.end());
  return records;
}

// Narrowed to the 32 bits a record's size has. A missing file makes file_size throw, which fails
// the test that asked.
std::uint32_t SizeOf(const fs::path& file) {
  return static_cast<std::uint32_t>(fs::file_size(file));
}

// Counts line ends, so text after the last one is not counted. A result of 1 for a message
// therefore also shows that its line was ended.
std::size_t Lines(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The image a floppy collector has: a label, long names, folders, DESCRIPT.ION files and a
// shareware ZIP with its FILE_ID.DIZ.
struct Floppy {
  // The source folder carries the image's name, so that several floppies can share one directory
  // without mixing their files. Both paths lie in dir, which has to outlive the floppy's use.
  explicit Floppy(const test::TempDir& dir, const std::string& name = "floppy.img")
      : image(dir / name), src(dir / ("src-" + name)) {
    // A blank first line, a control character and a tab, to be tidied into one description. "Space
    // Quest demo for DOS, EGA" has 29 characters; the 30th is the blank before "and", so the cut
    // at 30 leaves a blank at the end that is dropped as well.
    WriteFile(src / "FILE_ID.DIZ",
              "\r\n   \r\n\x01Space Quest demo\tfor DOS, EGA and VGA\r\nsecond line\r\n");
    WriteFile(src / "GAME.EXE", "MZ game");
    // The ZIP takes in files from the disk, so both have to be written before it is made.
    test::MakeZip(src / "GAME.ZIP", {src / "FILE_ID.DIZ", src / "GAME.EXE"});
    WriteFile(src / "Long File Name.txt", "0123456789");
    WriteFile(src / "readme.txt", "hello");
    // README.TXT differs in case from the file written as readme.txt, and the quoted name is the
    // long one, although the record will carry the short name. Both must still find their file.
    descript_ion = "README.TXT Read me first\r\n\"Long File Name.txt\" A file with a long name\r\n";
    WriteFile(src / "DESCRIPT.ION", descript_ion);
    WriteFile(src / "UTILS/DESCRIPT.ION", utils_descript_ion);
    WriteFile(src / "UTILS/tool.com", "abc");
    WriteFile(src / "UTILS/DEEP/inner.dat", "1234567");
    test::MakeFatImage(image, 1440, 12, "GAMES 1991");
    // FILE_ID.DIZ and GAME.EXE stay behind, being wanted in the ZIP alone. The image so holds
    // seven files while the source folder holds nine, and the tests count on both numbers.
    test::CopyIntoImage(image, {src / "GAME.ZIP", src / "Long File Name.txt", src / "readme.txt",
                                src / "DESCRIPT.ION", src / "UTILS"});
  }

  // Its records; the description files' too with all_files.
  std::vector<Record> Expected(const std::string& disk, bool all_files = false) const {
    std::vector<Record> expected{
        {"GAME.ZIP", disk, SizeOf(src / "GAME.ZIP"), "Space Quest demo for DOS, EGA"},
        {"INNER.DAT", disk, 7, ""},
        {"LONGFI~1.TXT", disk, 10, "A file with a long name"},
        {"README.TXT", disk, 5, "Read me first"},
        {"TOOL.COM", disk, 3, "A handy tool"},
    };
    if (all_files) {
      expected.push_back(
          {"DESCRIPT.ION", disk, static_cast<std::uint32_t>(descript_ion.size()), ""});
      expected.push_back(
          {"DESCRIPT.ION", disk, static_cast<std::uint32_t>(utils_descript_ion.size()), ""});
    }
    std::sort(expected.begin(), expected.end());
    return expected;
  }

  fs::path image, src;
  std::string descript_ion;
  // The description ends at the \x04, so "A handy tool" is expected and the data behind it is not.
  // As a default initializer this is set before the constructor's body, which writes it to a file.
  std::string utils_descript_ion = "tool.com A handy tool\x04\xc2 4DOS data\r\n";
};

// Works on its own copy. The description is the last field compared, so clearing it leaves a
// sorted list sorted.
std::vector<Record> WithoutDescriptions(std::vector<Record> records) {
  for (Record& r : records) r.description.clear();
  return records;
}

TEST(CatalogueMedia, FloppyImageGivesItsShortNamesLabelAndDescriptions) {
  test::TempDir dir;
  const Floppy floppy(dir);
  const fs::path out = dir / "FLOPPY.DTA";
  const ToolRun run = RunTool({"build", floppy.image.string(), "-o", out.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, out.string() + ": 5 files on 1 disk\n");
  EXPECT_EQ(run.err, "");  // no name was cut: every one is 8.3
  EXPECT_EQ(Records(out), floppy.Expected("GAMES 1991"));

  // The description files are read, not catalogued, unless asked for.
  ASSERT_EQ(RunTool({"build", floppy.image.string(), "-qfo", out.string(), "--all-files"}).status,
            0);
  EXPECT_EQ(Records(out), floppy.Expected("GAMES 1991", /*all_files=*/true));

  // Named after the file instead, and without descriptions.
  ASSERT_EQ(RunTool({"build", floppy.image.string(), "-fo", out.string(), "--disk-name", "file",
                     "--no-descriptions"})
                .status,
            0);
  EXPECT_EQ(Records(out), WithoutDescriptions(floppy.Expected("floppy")));
  EXPECT_EQ(
      RunTool({"build", floppy.image.string(), "-fo", out.string(), "--disk-name", "x"}).status, 2);
}

// The offset of the 32-byte FAT entry whose 11 stored bytes are name83 and whose attributes
// have the bits of attribute (0x08: a volume label).
std::size_t EntryOf(const std::string& image, const std::string& name83, char attribute) {
  for (std::size_t at = image.find(name83); at != std::string::npos;
       at = image.find(name83, at + 1)) {
    if (at % 32 == 0 && (image[at + 11] & attribute) == attribute) return at;
  }
  ADD_FAILURE() << name83;
  return 0;
}

// Names of a German and a French collection as DOS stored them (4D 9A 4C ..., 90 54 90),
// their DESCRIPT.ION lines (one in lower case, as 4DOS wrote them), the file hidden as 4DOS
// keeps it: an image and a folder copy of it give the same records.
TEST(CatalogueMedia, CodePage437NamesAsDosStoredThemAreThoseOfAFolderCopy) {
  test::TempDir dir;
  const fs::path copy = dir / "DOSDISK";
  WriteFile(copy / "MÜLLER.TXT", "Liebe");
  WriteFile(copy / "MÄLLER.TXT", "other");  // a name of its own, not MÜLLER's
  WriteFile(copy / "ÉTÉ.DOC", "Sommer");
  const std::string descript_ion =
      "M\x9aLLER.TXT Letters to M\x81ller\r\n"
      "\x82t\x82.doc Summer notes\r\n";
  WriteFile(copy / "DESCRIPT.ION", descript_ion);
  const fs::path image = dir / "dos.img";
  test::MakeFatImage(image, 1440, 12, "DOSDISK");
  test::CopyIntoImage(
      image, {copy / "MÜLLER.TXT", copy / "MÄLLER.TXT", copy / "ÉTÉ.DOC", copy / "DESCRIPT.ION"});
  test::RunProgram({"mattrib", "-i", image.string(), "+h", "::/DESCRIPT.ION"});
  ASSERT_EQ(ReadFile(image).substr(EntryOf(ReadFile(image), "M\x9aLLER  TXT", 0), 11),
            "M\x9aLLER  TXT");  // as mtools stored it
  std::vector<Record> expected{
      {"M\x9aLLER.TXT", "DOSDISK", 5, "Letters to M\x81ller"},
      {"M\x8eLLER.TXT", "DOSDISK", 5, ""},
      {"\x90T\x90.DOC", "DOSDISK", 6, "Summer notes"},
  };
  std::sort(expected.begin(), expected.end());
  const fs::path out = dir / "C.DTA";
  for (const fs::path& source : {image, copy}) {
    SCOPED_TRACE(source);
    const ToolRun run = RunTool({"build", source.string(), "-fo", out.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Records(out), expected);
    ASSERT_EQ(RunTool({"build", source.string(), "--all-files", "-qfo", out.string()}).status, 0);
    std::vector<Record> all = expected;
    all.push_back({"DESCRIPT.ION", "DOSDISK", static_cast<std::uint32_t>(descript_ion.size()), ""});
    std::sort(all.begin(), all.end());
    EXPECT_EQ(Records(out), all);
  }
}

// FAT forbids a byte below 0x20 in a name; damage or a hostile image puts one there. It is a
// ?, in an image's names and label, a folder's names and a listing's, as a character code
// page 437 lacks is.
TEST(CatalogueMedia, AByteBelowBlankInANameOrLabelIsAQuestionMark) {
  test::TempDir dir;
  WriteFile(dir / "src/FILE.TXT", "x");
  const fs::path image = dir / "ctl.img";
  test::MakeFatImage(image, 1440, 12, "BAD LABEL");
  test::CopyIntoImage(image, {dir / "src/FILE.TXT"});
  std::string bytes = ReadFile(image);
  bytes[EntryOf(bytes, "FILE    TXT", 0) + 1] = '\x01';
  bytes[EntryOf(bytes, "BAD LABEL  ", 0x08) + 3] = '\x1b';
  WriteFile(image, bytes);
  WriteFile(dir /
                "FOLDER/A\xe2\x98\xba"
                "B.TXT",
            "yy");  // A☺B.TXT: byte 1's glyph
  WriteFile(dir / "list.txt",
            "C\xe2\x98\xbb"
            "D.TXT | LIST\x02 | 3 |\n");
  const fs::path out = dir / "C.DTA";
  struct Case {
    std::vector<std::string> args;
    Record record;
  };
  const Case cases[] = {
      {{"build", image.string()}, {"F?LE.TXT", "BAD?LABEL", 1, ""}},
      {{"build", (dir / "FOLDER").string()}, {"A?B.TXT", "FOLDER", 2, ""}},
      {{"import", (dir / "list.txt").string()}, {"C?D.TXT", "LIST?", 3, ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-fo", out.string()});
    const ToolRun run = RunTool(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Records(out), std::vector<Record>{c.record});
    EXPECT_NE(run.err.find("?"), std::string::npos) << run.err;  // said so, as for other ?s
  }
}

TEST(CatalogueMedia, FatOfEveryWidthWithOrWithoutALabel) {
  struct Case {
    int fat_bits, kilobytes;
    std::string label, image, disk;
    bool label_entry = false;  // the label also in an entry of the root folder, as mlabel puts it
  };
  const Case cases[] = {
      {12, 1440, "", "games_disk_number_07.ima", "games_disk_"},  // "NO NAME": the file's name
      {12, 1440, "", "unlabelled.ima", "unlabelled", true},       // so in the entry too
      {16, 16 * 1024, "ZIP100", "zip.img", "ZIP100"},
      {32, 40 * 1024, "HARDDISK", "hd.img", "HARDDISK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    test::TempDir dir;
    WriteFile(dir / "src/GAMES/Commander Keen.exe", std::string(3000, 'k'));
    test::MakeFatImage(dir / c.image, c.kilobytes, c.fat_bits, c.label);
    if (c.label_entry) test::RunProgram({"mlabel", "-i", (dir / c.image).string(), "::NO NAME"});
    test::CopyIntoImage(dir / c.image, {dir / "src/GAMES"});
    const ToolRun run =
        RunTool({"build", "--verbose", (dir / c.image).string(), "-o", (dir / "C.DTA").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    // A disk name cut is reported as a file name's is.
    const bool cut = c.disk.size() < fs::path(c.image).stem().string().size();
    EXPECT_EQ(run.err, (cut ? "tradepal-catalogue: " + (dir / c.image).string() +
                                  ": disk name cut to 11 characters, " + c.disk + "\n"
                            : "") +
                           "tradepal-catalogue: disk " + c.disk + " (" + (dir / c.image).string() +
                           "): 1 file, 3,000 bytes\n" +
                           (cut ? "tradepal-catalogue: 1 disk name cut to 11 characters\n" : ""));
    EXPECT_EQ(Records(dir / "C.DTA"), (std::vector<Record>{{"COMMAN~1.EXE", c.disk, 3000, ""}}));
  }
}

// A hard-disk image: a FAT16 partition C:, a Linux one, a FAT12 one D: (formatted unless
// told otherwise), a file on each of C: and D:.
fs::path HardDisk(const test::TempDir& dir, bool format_last = true) {
  const fs::path image = dir / "harddisk.img";
  // Starts and sizes are in sectors of 512 bytes, and the partitions follow on each other: 2048 +
  // 20480 = 22528, and 22528 + 8192 = 30720. The file systems made below must fit: 10240 KB are
  // 20480 sectors and 4096 KB are 8192.
  test::MakePartitionedImage(image, 24,
                             {"start=2048, size=20480, type=6", "start=22528, size=8192, type=83",
                              "start=30720, size=8192, type=1"});
  WriteFile(dir / "c.txt", "on c");
  WriteFile(dir / "d.txt", "on d:");
  test::MakeFatImage(image, 10240, 16, "DRIVE_C", 2048);
  // MakeFatImage is given the partition's start in sectors, but CopyIntoImage in bytes: 2048 * 512
  // = 1,048,576. Mixing up the two would put the file outside the file system.
  test::CopyIntoImage(image, {dir / "c.txt"}, "", 2048 * 512);
  // Without this step the partition table still announces a FAT12 partition but nothing is
  // formatted there, which is the damaged disk that the test of bad media needs.
  if (format_last) {
    // No label, so this disk has to take its name from the image file, "harddisk".
    test::MakeFatImage(image, 4096, 12, "", 30720);
    test::CopyIntoImage(image, {dir / "d.txt"}, "", 30720 * 512);
  }
  return image;
}

TEST(CatalogueMedia, EachFatPartitionOfAHardDiskIsADisk) {
  test::TempDir dir;
  const fs::path image = HardDisk(dir);
  const fs::path out = dir / "HD.DTA";
  const ToolRun run = RunTool({"build", "--verbose", image.string(), "-o", out.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "tradepal-catalogue: disk DRIVE_C (" + image.string() +
                         ", partition 1): 1 file, 4 bytes\n"
                         "tradepal-catalogue: " +
                         image.string() +
                         ", partition 2 (Linux (0x83)) holds no FAT file system; passed over\n"
                         "tradepal-catalogue: disk harddisk-3 (" +
                         image.string() + ", partition 3): 1 file, 5 bytes\n");
  EXPECT_EQ(run.out, out.string() + ": 2 files on 2 disks\n");
  EXPECT_EQ(Records(out),
            (std::vector<Record>{{"C.TXT", "DRIVE_C", 4, ""}, {"D.TXT", "harddisk-3", 5, ""}}));
}

// The unlabelled partitions of one hard disk are told apart by their numbers, the file's
// name cut to leave room for them.
TEST(CatalogueMedia, UnlabelledPartitionsOfOneImageAreNumbered) {
  test::TempDir dir;
  WriteFile(dir / "a.txt", "a");
  WriteFile(dir / "b.txt", "bb");
  for (const auto& [file, disk] : {std::pair<std::string, std::string>{"HARDDISK.IMG", "HARDDISK"},
                                   {"commander keen episode one.img", "commander"}}) {
    SCOPED_TRACE(file);
    const fs::path image = dir / file;
    test::MakePartitionedImage(image, 12,
                               {"start=2048, size=8192, type=1", "start=10240, size=8192, type=1"});
    test::MakeFatImage(image, 4096, 12, "", 2048);
    test::MakeFatImage(image, 4096, 12, "", 10240);
    test::CopyIntoImage(image, {dir / "a.txt"}, "", 2048 * 512);
    test::CopyIntoImage(image, {dir / "b.txt"}, "", 10240 * 512);
    const fs::path out = dir / "HD.DTA";
    const ToolRun run = RunTool({"build", image.string(), "-fo", out.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");  // no name cut, none the same
    EXPECT_EQ(Records(out),
              (std::vector<Record>{{"A.TXT", disk + "-1", 1, ""}, {"B.TXT", disk + "-2", 2, ""}}));
  }
}

// Two disks of one name would be one disk to the comparison: a warning names both sources,
// and the build goes on. A source passed over leaves no name behind.
TEST(CatalogueMedia, TwoDisksOfOneNameAreNamedInAWarning) {
  test::TempDir dir;
  WriteFile(dir / "setA/DISK1/A.TXT", "a");
  WriteFile(dir / "b.txt", "b");
  const fs::path b = dir / "setB/DISK1.IMG";
  fs::create_directories(b.parent_path());
  test::MakeFatImage(b, 1440, 12, "");
  test::CopyIntoImage(b, {dir / "b.txt"});
  WriteFile(dir / "setC/DISK2/C.TXT", "c");
  const std::string a = (dir / "setA/DISK1").string(), c = (dir / "setC/DISK2").string();
  const fs::path out = dir / "C.DTA";
  const ToolRun run = RunTool({"build", a, b.string(), c, "-o", out.string()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "tradepal-catalogue: two disks named DISK1: " + a + " and " + b.string() +
                         "; neither the comparison nor find can tell them apart\n");
  EXPECT_EQ(Records(out).size(), 3u);
  EXPECT_EQ(RunTool({"build", a, b.string(), "-qfo", out.string()}).err, "");

  // The hard disk's first partition, DRIVE_C, is taken back with the whole image.
  const fs::path broken = HardDisk(dir, /*format_last=*/false);
  WriteFile(dir / "DRIVE_C/D.TXT", "d");
  const ToolRun kept = RunTool(
      {"build", "--keep-going", broken.string(), (dir / "DRIVE_C").string(), "-fo", out.string()});
  EXPECT_EQ(kept.status, 1);
  EXPECT_EQ(kept.err.find("two disks"), std::string::npos) << kept.err;
}

TEST(CatalogueMedia, CdImageGivesLevelOneNamesItsVolumeIdAndFilesBbs) {
  test::TempDir dir;
  const fs::path root = dir / "cd";
  WriteFile(root / "FILES.BBS",
            "README.TXT    Read me first\r\n"
            "              (a second line of it)\r\n"
            "GAMES         not a file of this folder\r\n");
  WriteFile(root / "readme.txt", "read me");
  WriteFile(dir / "FILE_ID.DIZ", "Keen 4: Secret of the Oracle\r\n");
  fs::create_directories(root / "GAMES");
  test::MakeZip(root / "GAMES/Commander Keen 4.zip", {dir / "FILE_ID.DIZ"});
  const fs::path image = dir / "shareware.iso";
  test::MakeIsoImage(image, root, "SHAREWARE_CD_1991", /*joliet=*/true);

  const fs::path out = dir / "CD.DTA";
  const ToolRun run = RunTool({"build", image.string(), "-o", out.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string disk = "SHAREWARE_C";
  EXPECT_EQ(Records(out), (std::vector<Record>{
                              {"COMMANDE.ZIP", disk, SizeOf(root / "GAMES/Commander Keen 4.zip"),
                               "Keen 4: Secret of the Oracle"},
                              {"README.TXT", disk, 7, "Read me first"},
                          }));
}

TEST(CatalogueMedia, ZipHoldingAFloppyImageIsThatImage) {
  test::TempDir dir;
  const Floppy floppy(dir, "DISK1.IMA");
  const fs::path zip = dir / "Space Quest (1991).zip";
  test::MakeZip(zip, {floppy.image});
  const fs::path out = dir / "ZIP.DTA";
  const ToolRun run = RunTool({"build", "-v", zip.string(), "-o", out.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("disk GAMES 1991 (" + zip.string() + ":DISK1.IMA): 5 files"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(Records(out), floppy.Expected("GAMES 1991"));
  ASSERT_EQ(RunTool({"build", zip.string(), "-fo", out.string(), "--disk-name", "file"}).status, 0);
  EXPECT_EQ(Records(out)[0].disk, "Space Quest");
}

// Pseudo-random bytes, the same every run.
std::string NoiseBytes(std::size_t count, unsigned seed) {
  // The standard fixes the numbers mt19937 gives for a seed, while those of its distributions may
  // differ between libraries. Taking the low byte directly keeps the noise the same on every
  // system.
  std::mt19937 random(seed);
  std::string bytes(count, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xff);
  return bytes;
}

TEST(CatalogueMedia, BadMediaAreRefusedInOneLineAndNothingIsReplaced) {
  test::TempDir dir;
  const Floppy good(dir, "good.img");
  WriteFile(dir / "random.img", NoiseBytes(1440 * 1024, 1));
  const Floppy cut(dir, "cut.img");
  fs::resize_file(cut.image, 20000);
  WriteFile(dir / "notes.txt", "not an image");
  test::MakeZip(dir / "two.zip", {good.image, dir / "notes.txt"});
  test::MakeZip(dir / "text.zip", {dir / "notes.txt"});
  const fs::path unformatted = HardDisk(dir, /*format_last=*/false);
  const fs::path linux_only = dir / "linux.img";
  test::MakePartitionedImage(linux_only, 8, {"start=2048, size=8192, type=83"});
  // The image stored in the ZIP as it is, one byte of it flipped: the unpacking fails its CRC.
  const fs::path flipped = dir / "flipped.zip";
  test::RunProgram({"zip", "-q", "-0", "-j", "-X", flipped.string(), good.image.string()});
  std::string zip_bytes = ReadFile(flipped);
  zip_bytes[zip_bytes.size() / 2] ^= 0x01;
  WriteFile(flipped, zip_bytes);
  struct Case {
    fs::path file;
    std::string reason;
  };
  const Case cases[] = {
      {dir / "random.img",
       ": neither a folder nor a FAT or ISO 9660 disk image, nor a ZIP holding one"},
      {dir / "notes.txt",
       ": neither a folder nor a FAT or ISO 9660 disk image, nor a ZIP holding one"},
      {cut.image, ": damaged FAT12 file system: cut short, 20000 bytes where it takes 1474560"},
      {dir / "two.zip", ": a ZIP of 2 files, not of one disk image"},
      {dir / "text.zip", ": holds notes.txt, which is neither a FAT nor an ISO 9660 disk image"},
      {unformatted, ", partition 3 (DOS FAT12 (0x01)) is not formatted: its first sector is blank"},
      {linux_only, ": no FAT partition in its partition table"},
      {flipped, ":good.img: damaged ZIP: the image's packed data does not unpack (ZIP bad CRC"},
      {dir / "missing.img", ": no such file or folder"},
  };
  const fs::path out = dir / "OUT.DTA";
  WriteFile(out, "the catalogue from before");
  for (const Case& c : cases) {
    const ToolRun run =
        RunTool({"build", good.image.string(), c.file.string(), "-fo", out.string()});
    EXPECT_EQ(run.status, 1) << c.file;
    EXPECT_TRUE(run.err.starts_with("tradepal-catalogue: " + c.file.string() + c.reason))
        << run.err;
    EXPECT_EQ(Lines(run.err), 1u) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadFile(out), "the catalogue from before");
  }

  // --keep-going passes over each, says so, writes the rest and fails all the same: of the
  // partitioned image not even its good first partition.
  std::vector<std::string> args{"build", "--keep-going", "-fo", out.string()};
  for (const Case& c : cases) args.push_back(c.file.string());
  args.push_back(good.image.string());
  const ToolRun run = RunTool(args);
  EXPECT_EQ(run.status, 1);
  // Each told in its turn, in the order given, though the next source is opened ahead of it.
  std::size_t told = 0;
  for (const Case& c : cases) {
    const std::size_t at = run.err.find("tradepal-catalogue: " + c.file.string() + c.reason);
    EXPECT_NE(at, std::string::npos) << run.err;
    EXPECT_GE(at, told) << c.file << " told out of turn:\n" << run.err;
    told = at;
  }
  EXPECT_EQ(Lines(run.err), std::size(cases) + 1) << run.err;
  EXPECT_TRUE(run.err.ends_with("; passed over\ntradepal-catalogue: 9 sources passed over\n"))
      << run.err;
  EXPECT_EQ(run.out, out.string() + ": 5 files on 1 disk\n");
  EXPECT_EQ(Records(out), good.Expected("GAMES 1991"));
}

// A 720K dump missing its last 280 bytes: its boot sector, FATs and folders are all there,
// the last file's data is not. Catalogued with a line saying so; --strict refuses it.
TEST(CatalogueMedia, AnImageCutShortIsReadWhenItsFoldersAreAllThere) {
  test::TempDir dir;
  WriteFile(dir / "FILE_ID.DIZ", "A game on a bad dump\r\n");
  test::MakeZip(dir / "GAME.ZIP", {dir / "FILE_ID.DIZ"});
  WriteFile(dir / "README.TXT", "hello");
  // 713 clusters of 1,024 bytes: the two small files take one each, BIG.DAT the rest.
  WriteFile(dir / "BIG.DAT", std::string(711 * 1024, 'b'));
  const fs::path image = dir / "dump.img";
  test::MakeFatImage(image, 720, 12, "DUMP");
  test::CopyIntoImage(image, {dir / "README.TXT", dir / "GAME.ZIP", dir / "BIG.DAT"});
  ASSERT_EQ(fs::file_size(image), 737280u);
  fs::resize_file(image, 737280 - 280);
  const fs::path out = dir / "C.DTA";
  const ToolRun run = RunTool({"build", image.string(), "-o", out.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "tradepal-catalogue: " + image.string() +
                         ": cut short, 280 bytes missing; the data of 1 file lies past its end; "
                         "catalogued all the same (--strict refuses it)\n"
                         "tradepal-catalogue: 1 file whose data cannot be read, without sums "
                         "(--verbose lists them)\n");
  EXPECT_EQ(
      Records(out),
      (std::vector<Record>{{"BIG.DAT", "DUMP", 711 * 1024, ""},
                           {"GAME.ZIP", "DUMP", SizeOf(dir / "GAME.ZIP"), "A game on a bad dump"},
                           {"README.TXT", "DUMP", 5, ""}}));
  EXPECT_EQ(RunTool({"build", image.string(), "-qfo", out.string()}).err, "");

  const ToolRun strict = RunTool({"build", "--strict", image.string(), "-fo", out.string()});
  EXPECT_EQ(strict.status, 1);
  EXPECT_EQ(strict.err, "tradepal-catalogue: " + image.string() +
                            ": damaged FAT12 file system: cut short, 737000 bytes where it "
                            "takes 737280\n");
}

// The offset of the 32-byte FAT folder entry named name83 (11 bytes, as stored) of a folder.
std::size_t FolderEntry(const std::string& image, const std::string& name83) {
  for (std::size_t at = image.find(name83); at != std::string::npos;
       at = image.find(name83, at + 1)) {
    // The same 11 bytes may occur inside a file. An entry starts at a multiple of 32 in the image,
    // and bit 0x10 of its byte 11 marks a folder. The test of at comes first and the read at + 11
    // is at most the string's size, which std::string allows.
    if (at % 32 == 0 && (image[at + 11] & 0x10) != 0) return at;
  }
  // Records the failure without ending the test; the caller carries on with offset 0.
  ADD_FAILURE() << name83;
  return 0;
}

TEST(CatalogueMedia, DamagedImagesEndInAnAnswerNeverACrashOrAHang) {
  test::TempDir dir;
  const Floppy floppy(dir);
  const std::string pristine = ReadFile(floppy.image);
  const fs::path out = dir / "OUT.DTA";
  // Noise over the boot sector's fields, the first FAT, the root folder and the first data.
  struct Region {
    std::size_t offset, length;
  };
  // In sectors of 512 bytes: the first FAT is 1 to 9, the root folder 19 to 32, and the data
  // starts at 33. The first region begins after the jump and the maker's name and ends before the
  // signature at 510, so the sector still looks like a boot sector.
  const Region regions[] = {{11, 51}, {512, 9 * 512}, {19 * 512, 14 * 512}, {33 * 512, 40 * 512}};
  unsigned seed = 0;
  for (const Region& region : regions) {
    for (int variant = 0; variant < 6; ++variant) {
      std::string damaged = pristine;
      // The noise is as long as what it replaces, so everything behind it keeps its offset. The
      // seed rises with every image, from 1 to 24, and is shown on a failure so that the image can
      // be made again.
      damaged.replace(region.offset, region.length, NoiseBytes(region.length, ++seed));
      WriteFile(floppy.image, damaged);
      const ToolRun run = RunTool({"build", floppy.image.string(), "-fo", out.string()});
      SCOPED_TRACE(std::to_string(region.offset) + " seed " + std::to_string(seed));
      // Either answer is right, since noise may fall where it does no harm, such as in a file's
      // contents. Any other status means the tool did not end in its own way.
      ASSERT_TRUE(run.status == 0 || run.status == 1) << run.err;
      if (run.status == 1) {
        EXPECT_TRUE(run.err.starts_with("tradepal-catalogue: ")) << run.err;
        EXPECT_EQ(Lines(run.err), 1u) << run.err;
      }
    }
  }

  // A folder that holds its own parent: each folder is walked once, and the walk ends.
  std::string looped = pristine;
  const std::size_t utils = FolderEntry(looped, "UTILS      ");
  const std::size_t deep = FolderEntry(looped, "DEEP       ");
  // Bytes 26 and 27 of an entry hold the folder's first cluster. With those of UTILS copied into
  // it, DEEP leads back to UTILS, which holds DEEP again.
  looped.replace(deep + 26, 2, looped.substr(utils + 26, 2));
  WriteFile(floppy.image, looped);
  const ToolRun run = RunTool({"build", floppy.image.string(), "-fo", out.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<Record> records = Records(out);
  // Nothing leads to DEEP's own cluster any more, so its file cannot be found; finding it would
  // mean the loop was not made.
  EXPECT_EQ(std::count_if(records.begin(), records.end(),
                          [](const Record& r) { return r.name == "INNER.DAT"; }),
            0);
  // Four files of the root and two of UTILS can still be reached. The bound leaves some room above
  // these six, but a walk going round the loop would soon pass it.
  EXPECT_LE(records.size(), 9u);
}

TEST(CatalogueMedia, FolderDescriptionsAsDosKeptThem) {
  test::TempDir dir;
  const fs::path disk = dir / "DISK";
  WriteFile(disk / "descript.ion",  // found whatever the case of its name
            "a.txt First wins\r\n"
            "A.TXT second ignored\r\n"
            "\"with blank.txt\" Quoted name\r\n"
            "ctl.txt   Tab\there\x07"
            "bell\x7f"
            "DEL\x01\r\n"
            "long.txt 0123456789012345678901234567890123456789\r\n"
            "zipped.zip From descript.ion, not the zip\n"
            "\x1a\r\n"
            "after.txt after the end of the text\r\n");
  WriteFile(disk / "FILES.BBS",
            "b.txt       From files.bbs\r\n"
            "            a continuation line\r\n"
            "a.txt       not used: DESCRIPT.ION comes first\r\n"
            "c.txt       After a continuation\r\n");
  for (const char* name : {"a.txt", "b.txt", "c.txt", "with blank.txt", "ctl.txt", "long.txt",
                           "after.txt", "plain.bin"}) {
    WriteFile(disk / name, "x");
  }
  WriteFile(dir / "FILE_ID.DIZ", "From the zip\r\n");
  test::MakeZip(disk / "zipped.zip", {dir / "FILE_ID.DIZ"});
  test::MakeZip(disk / "other.zip", {dir / "FILE_ID.DIZ"});
  const fs::path out = dir / "D.DTA";
  ASSERT_EQ(RunTool({"build", disk.string(), "-qo", out.string()}).status, 0);
  std::map<std::string, std::string> descriptions;
  for (const Record& r : Records(out)) descriptions[r.name] = r.description;
  const std::map<std::string, std::string> expected{
      {"a.txt", "First wins"},          {"after.txt", ""},
      {"b.txt", "From files.bbs"},      {"c.txt", "After a continuation"},
      {"ctl.txt", "Tab here bell DEL"}, {"long.txt", "012345678901234567890123456789"},
      {"other.zip", "From the zip"},    {"plain.bin", ""},
      {"with blank.t", "Quoted name"},  {"zipped.zip", "From descript.ion, not the zip"},
  };
  EXPECT_EQ(descriptions, expected);
}

// A description file is read 16 KiB at a time: a line across two reads is one line, a line
// past 1 KiB is cut there (what follows on it is no description), and the lines after are found.
TEST(CatalogueMedia, DescriptionLinesAcrossReads) {
  test::TempDir dir;
  const fs::path disk = dir / "DISK";
  const std::string pad = "pad.txt " + std::string(16374 - 10, 'p') + "\r\n";  // ends at 16374
  WriteFile(disk / "DESCRIPT.ION", pad + "across.txt Across the read\r\n" + "far.txt" +
                                       std::string(1500, ' ') + "Far\r\n" +
                                       "after.txt Found after them\r");
  for (const char* name : {"pad.txt", "across.txt", "far.txt", "after.txt"}) {
    WriteFile(disk / name, "x");
  }
  const fs::path out = dir / "D.DTA";
  ASSERT_EQ(RunTool({"build", disk.string(), "-qo", out.string()}).status, 0);
  std::map<std::string, std::string> descriptions;
  for (const Record& r : Records(out)) descriptions[r.name] = r.description;
  const std::map<std::string, std::string> expected{{"pad.txt", std::string(30, 'p')},
                                                    {"across.txt", "Across the read"},
                                                    {"far.txt", ""},
                                                    {"after.txt", "Found after them"}};
  EXPECT_EQ(descriptions, expected);
}

// BBS archives are full of ANSI colour: the description is what the screen showed. Lines that
// end in a CR alone are lines.
TEST(CatalogueMedia, DescriptionsAreWhatTheScreenShowedWithoutEscapeSequences) {
  test::TempDir dir;
  const fs::path disk = dir / "DISK";
  const std::pair<std::string, std::string> dizzes[] = {
      {"\x1b[2J\x1b[0m\r\n\x1b[1;33m  SUPER GAME v3\x1b[0m by Nobody\r\n",
       "SUPER GAME v3 by Nobody"},
      {"\x1b[1;33m  ANSI \x1b[0m Colour Demo v\r\n", "ANSI  Colour Demo v"},
      {"\x1b"
       "7\x1bMSaved\x1b"
       "8 and restored\n",
       "Saved and restored"},
      {"\r\r\x1b[5m\r  Lines of CRs\rsecond\r", "Lines of CRs"},
      {"\x1b[12\r\nAfter a broken sequence\r\n", "After a broken sequence"},
      {"\x1b[0m\x1b", ""},
  };
  fs::create_directories(disk);
  std::map<std::string, std::string> expected;
  for (std::size_t i = 0; i < std::size(dizzes); ++i) {
    const fs::path diz = dir / std::to_string(i) / "FILE_ID.DIZ";
    WriteFile(diz, dizzes[i].first);
    const std::string zip = "diz" + std::to_string(i) + ".zip";
    test::MakeZip(disk / zip, {diz});
    expected[zip] = dizzes[i].second;
  }
  WriteFile(disk / "DESCRIPT.ION",
            "\x1b[0ma.txt \x1b[1mBold\x1b[0m words\rb.txt Second of the CR lines\r");
  WriteFile(disk / "FILES.BBS", "c.txt       \x1b[32mGreen\x1b[0m board line\rd.txt  Another\r");
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) WriteFile(disk / name, "x");
  expected.insert({{"a.txt", "Bold words"},
                   {"b.txt", "Second of the CR lines"},
                   {"c.txt", "Green board line"},
                   {"d.txt", "Another"}});
  const fs::path out = dir / "D.DTA";
  ASSERT_EQ(RunTool({"build", disk.string(), "-qo", out.string()}).status, 0);
  std::map<std::string, std::string> descriptions;
  for (const Record& r : Records(out)) descriptions[r.name] = r.description;
  EXPECT_EQ(descriptions, expected);
}

// A folder's file its user may not read is catalogued all the same, without a description,
// as build always did; so is one beside an unreadable DESCRIPT.ION.
TEST(CatalogueMedia, UnreadableFilesOfAFolderKeepTheirRecords) {
  test::TempDir dir;
  const fs::path disk = dir / "DISK";
  WriteFile(disk / "DESCRIPT.ION", "secret.zip A description\r\n");
  WriteFile(disk / "secret.zip", "PK\x03\x04 private");
  fs::permissions(disk / "secret.zip", fs::perms::none);
  fs::permissions(disk / "DESCRIPT.ION", fs::perms::none);
  test::GiveToNobody(dir.path());
  test::GiveToNobody(disk);
  const fs::path out = dir / "D.DTA";
  const std::optional<int> status = test::RunAsNobody([&] {
    return RunTool({"build", disk.string(), "--all-files", "-qo", out.string()}).status;
  });
  if (!status) GTEST_SKIP() << "needs root to run as nobody";
  ASSERT_EQ(*status, 0);
  EXPECT_EQ(Records(out), (std::vector<Record>{{"DESCRIPT.ION", "DISK", 26, ""},
                                               {"secret.zip", "DISK", 12, ""}}));
}

TEST(CatalogueMedia, ACatalogueOfImagesComparesBrowsesAndPrintsInTheProgram) {
  test::Harness h;
  h.WriteDefaultSettings();
  // Makes a floppy image whose files each contain their own name. A file's size is therefore the
  // length of its name, which the swap records expected below rely on.
  const auto image = [&](const std::string& name, const std::string& label,
                         const std::vector<std::string>& files) {
    for (const std::string& file : files) WriteFile(h.dir / ("src-" + name) / file, file);
    test::MakeFatImage(h.dir / name, 1440, 12, label);
    std::vector<fs::path> paths;
    for (const std::string& file : files) paths.push_back(h.dir / ("src-" + name) / file);
    test::CopyIntoImage(h.dir / name, paths);
    return (h.dir / name).string();
  };
  const std::string owner = image("owner.img", "OWNER_1", {"ALPHA.TXT", "BETA.TXT", "GAMMA.TXT"});
  const std::string visitor = image("visitor.img", "VISITOR_1", {"BETA.TXT", "DELTA.TXT"});
  const fs::path home = h.DriveFile('c', "ARKIVAR/ARKIVAR.DTA");
  const fs::path away = h.DriveFile('a', "ARKIVAR.DTA");
  fs::create_directories(home.parent_path());
  fs::create_directories(away.parent_path());
  const ToolRun built = RunTool({"build", owner, "-qo", home.string()});
  ASSERT_EQ(built.status, 0) << built.err;
  ASSERT_EQ(RunTool({"build", visitor, "-qo", away.string()}).status, 0);

  // Filled by the callbacks while the program runs, so they are declared before the script and
  // read after Run.
  std::string browsed, compared, visitor_list, home_list;
  h.keys.Add({"4", "1"}).Do([&] { browsed = h.screen.ToText(); }).Add({ui::keys::kEsc, "4"});
  // This script is played when Run is called. The callback sits right after the keys that start
  // the comparison, while its result is on the screen and the swap files still exist.
  h.keys.Add({"2", "2"}).Do([&] {
    compared = h.screen.ToText();
    visitor_list = ReadFile(h.dir / "VISITOR.SWP");  // the program deletes both when it ends
    home_list = ReadFile(h.dir / "HOME.SWP");
  });
  h.keys.Add({"k", "3", "3"}).Pause().Add("k");
  h.keys.Add({"5", "5", "k"});
  ASSERT_TRUE(h.Run());

  for (const char* name : {"ALPHA.TXT", "BETA.TXT", "GAMMA.TXT", "OWNER_1"}) {
    EXPECT_NE(browsed.find(name), std::string::npos) << name << '\n' << browsed;
  }
  EXPECT_NE(compared.find("Comparing"), std::string::npos) << compared;
  // A swap record of 57 bytes: name 12, disk 11, description 30, here blank, and size 4, lowest
  // byte first. The braces make a string of four characters, zeros included, and one byte is
  // enough for these short names.
  const auto swap = [](const std::string& name, const std::string& disk) {
    return test::Padded(name, 12) + test::Padded(disk, 11) + std::string(30, ' ') +
           std::string{static_cast<char>(name.size()), 0, 0, 0};
  };
  // What only the owner has goes to VISITOR.SWP and what only the visitor has to HOME.SWP.
  // BETA.TXT is on both disks and so in neither list.
  EXPECT_EQ(visitor_list, swap("ALPHA.TXT", "OWNER_1") + swap("GAMMA.TXT", "OWNER_1"));
  EXPECT_EQ(home_list, swap("DELTA.TXT", "VISITOR_1"));
  EXPECT_EQ(h.printer.printouts, 1);
  EXPECT_NE(h.printer.received.find("DELTA.TXT"), std::string::npos);  // HOME.SWP
}

// What the tool's binary needs at its start: the NEEDED entries of its dynamic section.
std::vector<std::string> NeededLibraries(const std::string& dynamic) {
  std::vector<std::string> needed;
  for (std::size_t at = dynamic.find("(NEEDED)"); at != std::string::npos;
       at = dynamic.find("(NEEDED)", at + 1)) {
    const std::size_t open = dynamic.find('[', at), close = dynamic.find(']', at);
    // A missing opening bracket gives npos, which is never less than close, and a missing closing
    // one is tested for itself, so a line without a name in brackets is passed over.
    if (open < close && close != std::string::npos) {
      needed.push_back(dynamic.substr(open + 1, close - open - 1));
    }
  }
  return needed;
}

// Every command but build starts without the libraries of images and archives and the
// dozens they bring; build loads them when it reads its first image or archive.
TEST(CatalogueMedia, TheToolStartsWithoutTheLibrariesOfImagesAndArchives) {
  const std::string dynamic = test::RunProgram({"readelf", "--dynamic", TRADEPAL_CATALOGUE_BINARY});
  const std::vector<std::string> needed = NeededLibraries(dynamic);
  EXPECT_NE(std::find(needed.begin(), needed.end(), "libc.so.6"), needed.end()) << dynamic;
  for (const std::string soname :
       {TRADEPAL_LIBTSK_SONAME, TRADEPAL_LIBARCHIVE_SONAME, TRADEPAL_LIBDSK_SONAME}) {
    EXPECT_EQ(std::find(needed.begin(), needed.end(), soname), needed.end()) << dynamic;
  }
}

// The built tool in dir, on a machine that lacks the libraries hidden names (colons between).
ToolRun RunToolWithout(const std::string& hidden, const fs::path& dir,
                       const std::vector<std::string>& args) {
  ::setenv("TRADEPAL_HIDDEN_LIBRARIES", hidden.c_str(), 1);
  // The child gets its copy of the environment when it starts, so the variable is set before and
  // can be removed at once, leaving later runs of the tool with all libraries.
  test::ToolProcess tool(dir, args);
  ::unsetenv("TRADEPAL_HIDDEN_LIBRARIES");
  // The output is complete once the tool has ended, so the wait comes before the reading.
  const int status = tool.Wait();
  return {status, ReadFile(dir / ".stdout"), tool.Err()};
}

TEST(CatalogueMedia, AMissingLibraryEndsTheBuildThatNeedsItSayingWhich) {
  test::TempDir dir;
  const Floppy floppy(dir, "DISK1.IMA");
  const std::string image = floppy.image.string(), folder = floppy.src.string();
  const std::string zip = (dir / "disk1.zip").string();
  test::MakeZip(zip, {floppy.image});
  const std::string tsk = TRADEPAL_LIBTSK_SONAME, archive = TRADEPAL_LIBARCHIVE_SONAME;
  const std::string no_images = ": cannot read disk images: " + tsk + " is not installed";
  const std::string no_archives = ": cannot read archives: " + archive + " is not installed";
  struct Case {
    std::string hidden;
    std::vector<std::string> sources;
    std::string error;  // empty: the build succeeds
  };
  const Case cases[] = {
      {tsk, {image}, image + no_images},
      {tsk, {zip}, zip + no_images},  // an image first: a ZIP's signature can end one
      {archive, {image}, image + no_archives},
      {archive, {zip}, zip + no_archives},
      {archive, {folder}, folder + no_archives},
      // What needs neither library never loads it.
      {tsk, {folder}, ""},
      {archive, {"--no-descriptions", image}, ""},
      {tsk + ":" + archive, {"--no-descriptions", folder}, ""},
  };
  const fs::path out = dir / "C.DTA";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hidden + " hidden, " + c.sources.back());
    fs::remove(out);
    std::vector<std::string> args{"build", "-qo", out.string()};
    args.insert(args.end(), c.sources.begin(), c.sources.end());
    const ToolRun run = RunToolWithout(c.hidden, dir.path(), args);
    if (c.error.empty()) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_TRUE(fs::exists(out));
    } else {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, "tradepal-catalogue: " + c.error + "\n");
      EXPECT_FALSE(fs::exists(out));
    }
  }

  // --keep-going passes over the image, naming it, and writes the folder's seven files (its
  // description files are no records).
  fs::remove(out);
  const ToolRun run = RunToolWithout(tsk, dir.path(),
                                     {"build", "--keep-going", "-qo", out.string(), image, folder});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "tradepal-catalogue: " + image + no_images +
                         "; passed over\ntradepal-catalogue: 1 source passed over\n");
  EXPECT_EQ(Records(out).size(), 7u);
}

// The loader's own failures, as the system gives them: no library of the soname, a file that
// is no library, a library without the function.
TEST(CatalogueMedia, ALibraryThatCannotBeLoadedSaysWhy) {
  test::TempDir dir;
  const std::string text = (dir / "libtext.so.1").string();
  WriteFile(text, "not a library");
  struct Case {
    std::string soname, function, error;
  };
  // The first two cases fail when the library is loaded and never come to their empty function
  // name. The third loads libc, which is there, and fails in Find. In the second the system's own
  // message follows, and it starts with the path again.
  const Case cases[] = {
      {"libtradepal-absent.so.1", "", "reading: libtradepal-absent.so.1 is not installed"},
      {text, "", "reading: cannot load " + text + ": " + text + ": "},
      {"libc.so.6", "tradepal_absent",
       "reading: libc.so.6 has no function tradepal_absent (another version of the library?)"},
  };
  for (const Case& c : cases) {
    try {
      const catalogue_tool::SharedLibrary library(c.soname, "reading");
      void (*function)() = nullptr;
      library.Find(function, c.function.c_str());
      // Reached only when neither the loading nor Find has thrown, which is wrong for all three
      // cases.
      ADD_FAILURE() << c.soname << " " << c.function;
    } catch (const catalogue_tool::ToolError& error) {
      EXPECT_TRUE(std::string(error.what()).starts_with(c.error)) << error.what();
      EXPECT_EQ(error.status, 1);
    }
  }
}

}  // namespace
}  // namespace tp
