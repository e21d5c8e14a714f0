// SPDX-License-Identifier: MIT
// tradepal-catalogue build on images damaged the ways hostile hands damage them: CDs made by
// xorriso with bytes of their descriptors, path tables and records edited, FAT floppies made by
// mkfs.fat with entries edited, partitioned disks made by sfdisk. Every build runs as a process
// of its own under a time bound, so that a hang fails the test instead of holding the suite.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/DiskImages.h"
#include "support/TempDir.h"
#include "support/ToolProcess.h"

namespace tp {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

constexpr auto kBound = std::chrono::seconds(60);

struct BuildRun {
  int status;
  std::string err;
};

// The built tool with args in dir, within the bound (a hang fails the test).
BuildRun Build(const test::TempDir& dir, const std::vector<std::string>& args) {
  std::vector<std::string> words{"build"};
  words.insert(words.end(), args.begin(), args.end());
  test::ToolProcess tool(dir.path(), words);
  const std::optional<int> status = tool.WaitAtMost(kBound);
  EXPECT_TRUE(status.has_value()) << "build did not finish";
  return {status.value_or(-1), tool.Err()};
}

std::size_t Lines(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// ISO 9660's numbers are kept twice, little-endian then big-endian.
std::uint32_t Big32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}
void PutBoth32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) {
    bytes[at + i] = static_cast<char>(value >> (8 * i));
    bytes[at + 7 - i] = static_cast<char>(value >> (8 * i));
  }
}

constexpr std::size_t kSector = 2048, kPvd = 16 * kSector;

// The offset of the directory record named name (level 1, without its version) in the folder
// whose record is at folder; "" names the folder's own first record.
std::size_t RecordOf(const std::string& iso, std::size_t folder, const std::string& name) {
  const std::size_t extent = Big32(iso, folder + 6) * kSector;
  for (std::size_t at = extent; at < extent + Big32(iso, folder + 14);) {
    const auto length = static_cast<unsigned char>(iso[at]);
    if (length == 0) {
      at = (at / kSector + 1) * kSector;
      continue;
    }
    const std::string id = iso.substr(at + 33, static_cast<unsigned char>(iso[at + 32]));
    if (name.empty() || id.substr(0, id.find(';')) == name) return at;
    at += length;
  }
  ADD_FAILURE() << name;
  return 0;
}

// The System Use entry of that signature in the record at record.
std::size_t SystemUseEntry(const std::string& iso, std::size_t record, const std::string& sig) {
  const auto name_length = static_cast<unsigned char>(iso[record + 32]);
  std::size_t at = record + 33 + name_length + (name_length % 2 == 0 ? 1 : 0);
  while (at + 4 <= record + static_cast<unsigned char>(iso[record]) && iso[at + 2] != 0) {
    if (iso.compare(at, 2, sig) == 0) return at;
    at += static_cast<unsigned char>(iso[at + 2]);
  }
  ADD_FAILURE() << sig;
  return 0;
}

// A CD of a collector's: a file at the root and folders two deep, Joliet and Rock Ridge.
std::string MakeCd(const test::TempDir& dir) {
  WriteFile(dir / "cd/README.TXT", "hello");
  WriteFile(dir / "cd/GAMES/DOOM.EXE", "x");
  WriteFile(dir / "cd/GAMES/OLD/KEEN.EXE", "y");
  test::MakeIsoImage(dir / "good.iso", dir / "cd", "TESTCD", /*joliet=*/true);
  return ReadFile(dir / "good.iso");
}

TEST(HostileImages, DamagedCdsAreRefusedNamingTheDamageWithoutAHang) {
  test::TempDir dir;
  const std::string good = MakeCd(dir);
  const std::size_t root = kPvd + 156;
  const std::size_t games = RecordOf(good, root, "GAMES");
  struct Case {
    std::string name, damage;
    void (*edit)(std::string& iso, std::size_t games_record);
  };
  const Case cases[] = {
      // With Joliet hidden the library finds no folder and took its own orphan folder for the
      // root, waiting on its own lock.
      {"no-path-table.iso", "its path table lists no folder",
       [](std::string& iso, std::size_t) { PutBoth32(iso, kPvd + 132, 0); }},
      {"m-table-zeroed.iso", "the folder GAMES is missing from the path table",
       [](std::string& iso, std::size_t) {
         const std::size_t table = Big32(iso, kPvd + 148) * kSector;
         for (std::size_t at = table; at < table + Big32(iso, kPvd + 136);) {
           const auto name_length = static_cast<unsigned char>(iso[at]);
           iso.replace(at + 2, 4, 4, '\0');
           at += 8u + name_length + name_length % 2u;
         }
       }},
      // Entries of length 0 held the library in a loop for ever.
      // Also in a folder the path table lists but the tree leaves out: the library reads it.
      {"hidden-folder.iso", "the System Use entry PX of GAMES/OLD has a length of 0",
       [](std::string& iso, std::size_t record) {
         iso[SystemUseEntry(iso, RecordOf(iso, record, "OLD"), "PX") + 2] = 0;
         iso[record + 25] = 0;
       }},
      {"px-of-folder.iso", "the System Use entry PX of GAMES has a length of 0",
       [](std::string& iso, std::size_t record) {
         iso[SystemUseEntry(iso, record, "PX") + 2] = 0;
       }},
      {"ce-of-root.iso", "the System Use entry CE of the root folder has a length of 0",
       [](std::string& iso, std::size_t) {
         iso[SystemUseEntry(iso, RecordOf(iso, kPvd + 156, ""), "CE") + 2] = 0;
       }},
      // The library dropped these without a word, and all under them.
      {"folder-past-end.iso",
       "the folder GAMES lies past the end of the file system (sector 900000, 2048 bytes, of ",
       [](std::string& iso, std::size_t record) { PutBoth32(iso, record + 2, 900000); }},
      // A folder's own first record gives the sectors the library reads as its records, past
      // the folder into whatever follows (the fuzzer's first hang).
      {"own-record-too-long.iso", "the folder GAMES/OLD lies past the end of the file system",
       [](std::string& iso, std::size_t record) {
         const std::size_t old = RecordOf(iso, record, "OLD");
         PutBoth32(iso, RecordOf(iso, old, "") + 10, 0x88000800);
       }},
      {"file-past-end.iso", "the file README.TXT lies past the end of the file system",
       [](std::string& iso, std::size_t) {
         PutBoth32(iso, RecordOf(iso, kPvd + 156, "README.TXT") + 2, 900000);
       }},
  };
  WriteFile(dir / "OUT.DTA", "the catalogue from before");
  std::vector<std::string> keep_going{"--keep-going", "-fo", "OUT.DTA", "good.iso"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string damaged = good;
    c.edit(damaged, games);
    WriteFile(dir / c.name, damaged);
    const BuildRun run = Build(dir, {"good.iso", c.name, "-fo", "OUT.DTA"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.starts_with("tradepal-catalogue: " + c.name +
                                    ": damaged ISO 9660 file system: " + c.damage))
        << run.err;
    EXPECT_EQ(Lines(run.err), 1u) << run.err;
    EXPECT_EQ(ReadFile(dir / "OUT.DTA"), "the catalogue from before");
    keep_going.push_back(c.name);
  }
  // --keep-going passes over each and catalogues the rest.
  const BuildRun run = Build(dir, keep_going);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.err.ends_with("tradepal-catalogue: 8 sources passed over\n")) << run.err;
  EXPECT_EQ(ReadFile(dir / "OUT.DTA").size(), 3u * 88);
}

// Damage the checks before the library miss still ends: a reader that goes its bound without
// progress (here stopped by a signal) is killed, its image is damaged and the next image gets a
// new reader.
TEST(HostileImages, AReaderThatDoesNotFinishIsStoppedAtItsBound) {
  test::TempDir dir;
  test::MakeFatImage(dir / "f.img", 1440, 12, "FLOPPY");
  WriteFile(dir / "F.TXT", "hello");
  test::CopyIntoImage(dir / "f.img", {dir / "F.TXT"});
  constexpr int kSources = 1000;
  // One image given a thousand times: --quiet keeps its thousand disks of one name unsaid.
  std::vector<std::string> words{"build", "--keep-going", "--quiet", "-o", "OUT.DTA"};
  words.insert(words.end(), kSources, "f.img");
  ASSERT_EQ(::setenv("TRADEPAL_READ_LIMIT", "2", 1), 0);
  test::ToolProcess tool(dir.path(), words);
  ::unsetenv("TRADEPAL_READ_LIMIT");
  // The reader, once the tool has started it.
  const std::string children =
      "/proc/" + std::to_string(tool.Pid()) + "/task/" + std::to_string(tool.Pid()) + "/children";
  pid_t reader = 0;
  for (int i = 0; i < 60000 && reader == 0; ++i) {
    std::ifstream(children) >> reader;
    if (reader == 0) ::usleep(1000);
  }
  ASSERT_NE(reader, 0);
  ASSERT_EQ(::kill(reader, SIGSTOP), 0);
  const std::optional<int> status = tool.WaitAtMost(kBound);
  ASSERT_TRUE(status.has_value()) << "build did not finish";
  EXPECT_EQ(*status, 1);
  EXPECT_EQ(tool.Err(),
            "tradepal-catalogue: f.img: damaged disk image: the reader did not finish; passed "
            "over\ntradepal-catalogue: 1 source passed over\n");
  EXPECT_EQ(ReadFile(dir / "OUT.DTA").size(), (kSources - 1) * 88u);
  ::kill(reader, SIGKILL);
}

// A floppy with folder A holding F.TXT (and BIG.TXT, of three clusters, when big), and what
// else is asked.
fs::path MakeFloppy(const test::TempDir& dir, const std::vector<std::string>& more_folders = {},
                    bool big = false) {
  const fs::path image = dir / "floppy.img";
  test::MakeFatImage(image, 1440, 12, "LINKED");
  WriteFile(dir / "F.TXT", "hello");
  WriteFile(dir / "BIG.TXT", std::string(1500, 'x'));
  test::RunProgram({"mmd", "-i", image.string(), "::A"});
  test::CopyIntoImage(image, {dir / "F.TXT"}, "A");
  if (big) test::CopyIntoImage(image, {dir / "BIG.TXT"}, "A");
  if (!more_folders.empty()) {
    std::vector<std::string> mmd{"mmd", "-i", image.string()};
    for (const std::string& folder : more_folders) mmd.push_back("::" + folder);
    test::RunProgram(mmd);
  }
  return image;
}

// The offsets of the 32-byte FAT entries whose 11-byte name starts with prefix.
std::vector<std::size_t> EntriesNamed(const std::string& image, const std::string& prefix) {
  std::vector<std::size_t> found;
  for (std::size_t at = 0; at + 32 <= image.size(); at += 32) {
    if (image.compare(at, prefix.size(), prefix) == 0 && image[at + 11] != 0x0f) {
      found.push_back(at);
    }
  }
  return found;
}

TEST(HostileImages, FatFoldersLinkedToEachOtherAreWalkedOnce) {
  test::TempDir dir;
  std::vector<std::string> subfolders;
  for (int i = 1; i <= 600; ++i) subfolders.push_back("A/S" + std::to_string(i));
  const fs::path image = MakeFloppy(dir, subfolders);
  std::string bytes = ReadFile(image);
  // Each of the 600 subfolders of A points back at A's first cluster.
  const std::size_t a = EntriesNamed(bytes, "A          ").at(0);
  int linked = 0;
  for (const std::size_t s : EntriesNamed(bytes, "S")) {
    if (bytes[s + 11] != 0x10) continue;
    bytes.replace(s + 26, 2, bytes.substr(a + 26, 2));
    ++linked;
  }
  ASSERT_EQ(linked, 600);
  WriteFile(image, bytes);
  const BuildRun run = Build(dir, {"-v", "floppy.img", "-o", "OUT.DTA"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(dir / "OUT.DTA").size(), 88u);  // F.TXT once
  EXPECT_NE(run.err.find("tradepal-catalogue: floppy.img:A/S1: the same folder as another one "
                         "(a damaged disk links it twice); walked once\n"),
            std::string::npos)
      << run.err.substr(0, 400);
  EXPECT_NE(run.err.find("disk LINKED (floppy.img): 1 file, 5 bytes\n"), std::string::npos);
}

// Sets the FAT12 entry of cluster in both FATs of a floppy.
void SetFat12(std::string& image, std::size_t cluster, unsigned value) {
  for (const std::size_t fat : {std::size_t{512}, std::size_t{512 + 9 * 512}}) {
    const std::size_t at = fat + cluster * 3 / 2;
    unsigned word = static_cast<unsigned char>(image[at]) |
                    static_cast<unsigned>(static_cast<unsigned char>(image[at + 1])) << 8;
    word = cluster % 2 == 0 ? (word & 0xf000u) | value : (word & 0x000fu) | (value << 4);
    image[at] = static_cast<char>(word & 0xff);
    image[at + 1] = static_cast<char>(word >> 8);
  }
}

// The entries, or the chain of clusters, of a file or folder that point outside the file
// system: the library dropped them (and a folder's files) without a word.
TEST(HostileImages, FatEntriesOutsideTheFileSystemAreRefused) {
  test::TempDir dir;
  const fs::path floppy = MakeFloppy(dir, {"A/SUB"}, /*big=*/true);
  const std::string good = ReadFile(floppy);
  fs::rename(floppy, dir / "good.img");
  struct Case {
    std::string name;
    void (*edit)(std::string& image);
    std::string damage;
  };
  const Case cases[] = {
      {"far-file.img",
       [](std::string& image) {
         image.replace(EntriesNamed(image, "F       TXT").at(0) + 26, 2, "\xa0\x0f");
       },
       "the file A/F.TXT begins outside the file system (at cluster 4000, where its clusters are "
       "2 to 2848)"},
      {"far-folder.img",
       [](std::string& image) {
         image.replace(EntriesNamed(image, "SUB        ").at(0) + 26, 2, "\xa0\x0f");
       },
       "the folder A/SUB begins outside the file system (at cluster 4000, where its clusters are "
       "2 to 2848)"},
      {"huge-file.img",
       [](std::string& image) {
         image.replace(EntriesNamed(image, "F       TXT").at(0) + 28, 4,
                       std::string("\xc0\xc6\x2d\x00", 4));
       },
       "the file A/F.TXT is larger than the file system (3000000 bytes, of 1474560)"},
      {"broken-chain.img",
       [](std::string& image) {
         const std::size_t a = EntriesNamed(image, "A          ").at(0);
         SetFat12(image, static_cast<unsigned char>(image[a + 26]), 4000);
       },
       "the folder A cannot be read whole (0 of its entries read, where its clusters hold 3): "
       "damaged entries, or a broken chain of its clusters"},
      {"far-chain.img",
       [](std::string& image) {
         const std::size_t big = EntriesNamed(image, "BIG     TXT").at(0);
         SetFat12(image, static_cast<unsigned char>(image[big + 26]), 4000);
       },
       "the file A/BIG.TXT leads outside the file system (its chain of clusters goes on to "
       "cluster 4000)"},
      {"cut-chain.img",
       [](std::string& image) {
         const std::size_t big = EntriesNamed(image, "BIG     TXT").at(0);
         SetFat12(image, static_cast<unsigned char>(image[big + 26]), 0xfff);
       },
       "the file A/BIG.TXT is cut short: its chain of clusters ends after 1 of the 3 its size "
       "needs"},
  };
  std::vector<std::string> keep_going{"--keep-going", "-fo", "OUT.DTA", "good.img"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string damaged = good;
    c.edit(damaged);
    WriteFile(dir / c.name, damaged);
    const BuildRun run = Build(dir, {c.name, "-o", "OUT.DTA"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.starts_with("tradepal-catalogue: " + c.name +
                                    ": damaged FAT12 file system: " + c.damage))
        << run.err;
    EXPECT_EQ(Lines(run.err), 1u) << run.err;
    EXPECT_FALSE(fs::exists(dir / "OUT.DTA"));
    keep_going.push_back(c.name);
  }
  const BuildRun run = Build(dir, keep_going);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Lines(run.err), std::size(cases) + 1) << run.err;
  EXPECT_EQ(ReadFile(dir / "OUT.DTA").size(), 2 * 88u);
}

TEST(HostileImages, PartitionsAreNumberedAsFdiskNumbersThem) {
  test::TempDir dir;
  const fs::path image = dir / "hd.img";
  const std::string name = image.string();
  // Slot 1 empty; FAT16 in slot 2; logical partitions 5 and 6 in an extended one.
  test::MakePartitionedImage(
      image, 24,
      {name + "2 : start=2048, size=20480, type=6", name + "3 : start=22528, size=24576, type=5",
       name + "5 : start=24576, size=8192, type=6", name + "6 : start=34816, size=8192, type=1"});
  test::MakeFatImage(image, 10240, 16, "DRIVE_C", 2048);
  test::MakeFatImage(image, 4096, 12, "DRIVE_D", 24576);
  WriteFile(dir / "c.txt", "on c");
  test::CopyIntoImage(image, {dir / "c.txt"}, "", 2048 * 512);
  const BuildRun unformatted = Build(dir, {"hd.img", "-o", "OUT.DTA"});
  EXPECT_EQ(unformatted.status, 1);
  EXPECT_EQ(unformatted.err,
            "tradepal-catalogue: hd.img, partition 6 (DOS FAT12 (0x01)) is not formatted: its "
            "first sector is blank\n");
  test::MakeFatImage(image, 4096, 12, "DRIVE_E", 34816);
  const BuildRun run = Build(dir, {"-v", "hd.img", "-o", "OUT.DTA"});
  EXPECT_EQ(run.status, 0) << run.err;
  for (const std::string disk : {"DRIVE_C (hd.img, partition 2)", "DRIVE_D (hd.img, partition 5)",
                                 "DRIVE_E (hd.img, partition 6)"}) {
    EXPECT_NE(run.err.find("disk " + disk + ": "), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace tp
