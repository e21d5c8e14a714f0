// SPDX-License-Identifier: MIT
#include "MediaRuns.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

#include "ChildProcess.h"
#include "ToolRuns.h"

namespace tp::bench {
namespace {

namespace fs = std::filesystem;

// Makes piles of FAT floppy images and one big folder tree as test data, then times the tool's
// build over them beside cat, 7zz and find, each in a child process. The data stay under data_dir
// and are reused once an empty marker file, written last, is there; the random generators have
// fixed seeds, so a remade set draws the same names and sizes. MediaTable and FolderTable make or
// find their data first, take the best of several runs for each command and turn the times into
// rows and a verdict in the note. Lists and catalogues of a run go to the media folder in
// work_dir.
constexpr int kImageCounts[] = {100, 1000};
constexpr int kFolderFiles = 200000;
constexpr int kFilesAFolder = 200;

// A failed child ends the benchmark here, its output in the message, so no table is built on
// half-made data.
void Run(const std::vector<std::string>& argv) {
  const ChildResult r = RunChild(argv, true);
  if (r.exit_status != 0) throw std::runtime_error(argv[0] + " failed: " + r.output);
}

void WriteText(const fs::path& path, const std::string& text) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  // A short text may stay in the stdio buffer until fclose, so a full disk can show only there;
  // its result counts as much as that of fwrite. An empty text passes (0 bytes asked, 0 written),
  // which is how the markers are made.
  if (!out || std::fwrite(text.data(), 1, text.size(), out) != text.size() ||
      std::fclose(out) != 0) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

// Bytes that do not compress to nothing, the same for the same seed.
std::string Content(std::size_t size, std::mt19937& random) {
  std::string bytes(size, '\0');
  // One draw a byte: changing any size shifts every later draw of the shared generator and with it
  // all the data made after.
  for (char& c : bytes) c = static_cast<char>('A' + random() % 26);
  return bytes;
}

// Shareware ZIPs with their FILE_ID.DIZ, a few to copy onto the floppies.
std::vector<fs::path> ShareWareZips(const fs::path& dir, std::mt19937& random) {
  std::vector<fs::path> zips;
  for (int i = 0; i < 8; ++i) {
    const fs::path src = dir / ("zip" + std::to_string(i));
    fs::remove_all(src);
    fs::create_directories(src);
    WriteText(src / "FILE_ID.DIZ", "\r\nSHAREWARE GAME " + std::to_string(i) +
                                       " v1.0 - the demo of 1991\r\nsecond line\r\n");
    // 5,000 bytes for the first ZIP, 26,000 for the eighth, before compression.
    WriteText(src / "GAME.EXE", Content(5000 + static_cast<std::size_t>(i) * 3000, random));
    WriteText(src / "ORDER.TXT", Content(2000, random));
    const fs::path zip = dir / ("GAME" + std::to_string(i) + ".ZIP");
    // zip would add to an archive that is already there, so one left by an earlier run has to go
    // first.
    fs::remove(zip);
    // -j drops the folder names, so FILE_ID.DIZ lies at the top of the archive.
    Run({"zip", "-q", "-j", "-X", zip.string(), (src / "FILE_ID.DIZ").string(),
         (src / "GAME.EXE").string(), (src / "ORDER.TXT").string()});
    zips.push_back(zip);
  }
  return zips;
}

// One floppy of a collector's pile, made with mkfs.fat and mcopy: 5 to 40 files, some in a
// folder or two, long names among them, a DESCRIPT.ION or a FILES.BBS for some and a
// shareware ZIP on about half.
void MakeFloppy(const fs::path& image, int number, const fs::path& stage,
                const std::vector<fs::path>& zips, std::mt19937& random) {
  constexpr int kKilobytes[] = {360, 720, 1440};
  const int kilobytes = kKilobytes[random() % 3];
  fs::remove_all(stage);
  fs::create_directories(stage);
  const int files = 5 + static_cast<int>(random() % 36);
  const int folders = static_cast<int>(random() % 3);
  // Files may take six tenths of the disk; the rest is left for the FAT, half-filled clusters, the
  // descriptions and the ZIP. The tightest case is 360K with 40 files: 221,184 bytes of budget, so
  // 5,529 a file.
  const std::size_t budget = static_cast<std::size_t>(kilobytes) * 1024 * 6 / 10;
  const std::size_t most = budget / static_cast<std::size_t>(files);
  std::string descript_ion, files_bbs;
  for (int i = 0; i < files; ++i) {
    // 0 stands for the root. With two folders the draw is 0, 1 or 2, so about a third of the files
    // stay in the root; with none no draw is made.
    const int folder =
        folders == 0 ? 0 : static_cast<int>(random() % static_cast<unsigned>(folders + 1));
    const fs::path where = folder == 0 ? stage : stage / ("FOLDER" + std::to_string(folder));
    fs::create_directories(where);
    // Files 3, 10, 17 and so on get a name with spaces that does not fit 8.3.
    const std::string name = i % 7 == 3 ? "Long Name Number " + std::to_string(i) + ".txt"
                                        : "FILE" + std::to_string(i) + ".DAT";
    WriteText(where / name, Content(100 + random() % std::max<std::size_t>(most, 101), random));
    // Only files in the root are described, as both lists are written there. The quotes hold long
    // names with spaces together.
    if (folder == 0 && i % 2 == 0)
      descript_ion += "\"" + name + "\" File number " + std::to_string(i) + "\r\n";
    if (folder == 0 && i % 3 == 0) files_bbs += name + "  Also file " + std::to_string(i) + "\r\n";
  }
  // Even disks get a DESCRIPT.ION and odd ones a ZIP, so no disk has both; FILES.BBS falls on
  // disks 1, 6, 11 and so on, beside either of them.
  if (number % 2 == 0) WriteText(stage / "DESCRIPT.ION", descript_ion);
  if (number % 5 == 1) WriteText(stage / "FILES.BBS", files_bbs);
  if (number % 2 == 1) fs::copy_file(zips[random() % zips.size()], stage / "GAME.ZIP");
  char label[16];
  std::snprintf(label, sizeof label, "DISK_%04d", number);
  // mkfs.fat -C creates the image file itself and refuses one that exists.
  fs::remove(image);
  Run({"mkfs.fat", "-n", label, "-C", image.string(), std::to_string(kilobytes)});
  std::vector<std::string> copy{"mcopy", "-s", "-i", image.string()};
  // Each entry at the top of the stage is named by itself and -s takes folders with their
  // contents, so the stage folder does not appear on the floppy.
  for (const auto& entry : fs::directory_iterator(stage)) copy.push_back(entry.path().string());
  copy.push_back("::/");
  Run(copy);
}

// count floppies, made once and kept with the catalogues.
std::vector<std::string> Floppies(const fs::path& data_dir, int count) {
  const fs::path dir = data_dir / "floppies-varied";
  // The count is part of the marker's name: asking for another count finds no marker and makes the
  // images again from the first.
  const fs::path done = dir / ("made-" + std::to_string(count));
  std::vector<std::string> images;
  for (int i = 1; i <= count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "FLOPPY%04d.IMG", i);
    images.push_back((dir / name).string());
  }
  if (fs::exists(done)) return images;
  std::fprintf(stderr, "making %d floppy images\n", count);
  fs::create_directories(dir);
  std::mt19937 random(1991);
  const std::vector<fs::path> zips = ShareWareZips(dir, random);
  // All the floppies draw from one generator after the ZIPs, so they must be made in this order
  // for image 7 to get the same files whatever the count.
  for (int i = 0; i < count; ++i) {
    MakeFloppy(images[static_cast<std::size_t>(i)], i + 1, dir / "stage", zips, random);
  }
  // Written only after the last image, so a run that was interrupted starts the set afresh.
  WriteText(done, "");
  return images;
}

// A host folder of files in folders of kFilesAFolder, each with a DESCRIPT.ION and a ZIP
// with its FILE_ID.DIZ; sizes as a pile of DOS files has them, the blocks left unwritten.
fs::path BigFolder(const fs::path& data_dir) {
  const fs::path root = data_dir / "folder-200000";
  // The marker lies beside the tree, not in it, so neither find nor build comes across it.
  const fs::path done = data_dir / "folder-200000.made";
  if (fs::exists(done)) return root;
  std::fprintf(stderr, "making a folder of %d files\n", kFolderFiles);
  fs::remove_all(root);
  std::mt19937 random(1989);
  const std::vector<fs::path> zips = ShareWareZips(data_dir / "folder-zips", random);
  for (int folder = 0; folder < kFolderFiles / kFilesAFolder; ++folder) {
    const fs::path dir = root / ("DISK" + std::to_string(folder));
    fs::create_directories(dir);
    std::string descriptions;
    // 198 files here; DESCRIPT.ION and GAME.ZIP below make up the 200, and 1,000 such folders the
    // 200,000.
    for (int i = 0; i < kFilesAFolder - 2; ++i) {
      const std::string name = "FILE" + std::to_string(i) + (i % 4 == 0 ? ".EXE" : ".DAT");
      const int fd = ::open((dir / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      // ftruncate gives the empty file its length, 0 to 199,999 bytes, without writing data. That
      // is enough for a build with --no-sums, which takes sizes and not contents.
      if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(random() % 200000)) != 0) {
        throw std::runtime_error("cannot make " + (dir / name).string());
      }
      ::close(fd);
      if (i % 3 == 0) descriptions += name + " The file number " + std::to_string(i) + "\r\n";
    }
    WriteText(dir / "DESCRIPT.ION", descriptions);
    fs::copy_file(zips[static_cast<std::size_t>(folder) % zips.size()], dir / "GAME.ZIP");
  }
  WriteText(done, "");
  return root;
}

bool Installed(const std::string& program) {
  return RunShell("command -v " + program + " >/dev/null").exit_status == 0;
}

}  // namespace

// The variable has to be set before Floppies, which may start mcopy; MediaTable calls Floppies
// directly and so sets it too.
std::vector<std::string> FloppyImages(const fs::path& data_dir, int count) {
  ::setenv("MTOOLS_SKIP_CHECK", "1", 1);
  return Floppies(data_dir, count);
}

Table MediaTable(const Options& o) {
  ::setenv("MTOOLS_SKIP_CHECK", "1", 1);
  const fs::path work = o.work_dir / "media";
  fs::create_directories(work);
  const bool seven_zip = Installed("7zz");
  Table table{
      "tradepal-catalogue build over floppy images",
      {"Images", "cat (s)", "7zz l (s)", "build (s)", "CPU (s)", "build / cat", "build / 7zz l",
       "peak RSS (MB)", "records"},
      {},
      "`build --no-sums IMAGE... -o FILE` over a collector's pile: 360K, 720K and 1.44M FAT12 "
      "floppies made with mkfs.fat and mcopy, each labelled, with 5 to 40 files (long "
      "names among them), some in a folder or two, a DESCRIPT.ION on half of them, a "
      "FILES.BBS on a fifth and a shareware ZIP with its FILE_ID.DIZ on half; the "
      "same 1,000 each run, the first 100 of them for the first row. Against `cat` of "
      "the images (every byte read) and `7zz l -an -ai@LIST` listing all of them in "
      "one run (7-Zip reads each image's FAT and folders, but no ZIP inside). Best of " +
          std::to_string(o.repeats) +
          " runs, all in the page cache. Two images are open at a time (the next one is read "
          "by a second reader while the records of the one before are taken; CPU counts the "
          "tool and its readers) and the records go to a temporary file; the peak grows "
          "only with the final sort of the records, 104 bytes a record in memory up to the sort's "
          "64 MiB, beyond which it sorts in "
          "runs on disk. At 100 images the start of the process (the loading of The "
          "Sleuth Kit and the libraries it brings, about 15 ms) is most of the time."};
  for (const int count : kImageCounts) {
    std::fprintf(stderr, "%d floppy images: tool build\n", count);
    // The full 1,000 are asked for in both rows, so that one marker serves both and the smaller
    // row is a true part of the larger.
    const std::vector<std::string> images = Floppies(o.data_dir, kImageCounts[1]);
    const std::vector<std::string> some(images.begin(), images.begin() + count);
    std::vector<std::string> cat{"cat"};
    cat.insert(cat.end(), some.begin(), some.end());
    const fs::path list = work / ("images-" + std::to_string(count) + ".txt");
    std::string names;
    for (const std::string& image : some) names += image + "\n";
    WriteText(list, names);
    const fs::path out = work / "FLOPPIES.DTA";
    std::vector<std::string> build{
        TRADEPAL_CATALOGUE_BINARY, "build", "--no-sums", "-q", "-f", "-o", out.string()};
    build.insert(build.end(), some.begin(), some.end());
    const ChildResult c = BestRunOf(o.repeats, cat);
    // Without 7zz the result of cat takes its place, only to keep z filled; its cells and its
    // target are left out below.
    const ChildResult z =
        seven_zip ? BestRunOf(o.repeats, {"7zz", "l", "-an", "-ai@" + list.string()}) : c;
    const ChildResult b = BestRunOf(o.repeats, build);
    // A failed build gets a row that says so and no verdict on the targets.
    if (b.exit_status != 0) {
      table.rows.push_back({std::to_string(count), Fixed(c.elapsed_s, 4), "",
                            "failed (exit " + std::to_string(b.exit_status) + ")"});
      continue;
    }
    std::error_code error;
    // The count comes from the catalogue's length at 88 bytes a record: 880,000 bytes are 10,000
    // records.
    const auto records = static_cast<long long>(fs::file_size(out, error) / 88);
    // Only the row of 1,000 images is judged. A build of 0.50 s against a cat of 0.40 s is a ratio
    // of 1.25 and misses the target of 1.0.
    if (count == kImageCounts[1]) {
      const double vs_cat = b.elapsed_s / c.elapsed_s, vs_7zz = b.elapsed_s / z.elapsed_s;
      table.note += " Targets at " + std::to_string(count) + " images: build within 1.0x of cat, " +
                    Ratio(b.elapsed_s, c.elapsed_s) + (vs_cat <= 1.0 ? ", met" : ", **missed**");
      if (seven_zip) {
        table.note += "; within 1.0x of 7zz l, " + Ratio(b.elapsed_s, z.elapsed_s) +
                      (vs_7zz <= 1.0 ? ", met" : ", **missed**");
      }
      table.note += ".";
    }
    table.rows.push_back({std::to_string(count), Fixed(c.elapsed_s, 4),
                          seven_zip ? Fixed(z.elapsed_s, 4) : "not installed",
                          Fixed(b.elapsed_s, 4), Fixed(b.Cpu(), 4), Ratio(b.elapsed_s, c.elapsed_s),
                          seven_zip ? Ratio(b.elapsed_s, z.elapsed_s) : "", Fixed(b.max_rss_mb, 1),
                          std::to_string(records)});
  }
  return table;
}

// Makes the tree if need be, times find and then build over it, and gives a table of one row. The
// note is extended after the runs, since it quotes the catalogue's size and the best run's wait.
Table FolderTable(const Options& o) {
  const fs::path work = o.work_dir / "media";
  fs::create_directories(work);
  const fs::path root = BigFolder(o.data_dir);
  Table table{
      "tradepal-catalogue build over a host folder",
      {"Files", "find (s)", "build (s)", "CPU (s)", "build / find", "peak RSS (MB)", "records"},
      {},
      "`build --no-sums FOLDER -o FILE` over 1,000 folders of 200 files each (a quarter of them "
      "programs, .EXE), each folder with a DESCRIPT.ION describing a third of its "
      "files and a shareware ZIP with its FILE_ID.DIZ, against `find FOLDER -printf "
      "'%s %p\\n'`, which lists every file with its size. Best of " +
          std::to_string(o.repeats) +
          " runs, the folders in the page cache. One folder's entries are held at a "
          "time."};
  std::fprintf(stderr, "a folder of %d files: tool build\n", kFolderFiles);
  const fs::path out = work / "FOLDER.DTA";
  // Printing %s makes find look up the size of every file, which build needs as well, so the two
  // do comparable work.
  const ChildResult f = BestRunOf(o.repeats, {"find", root.string(), "-printf", "%s %p\n"});
  // Its target is set for the build that reads no file's data: sums have a table of their own.
  const ChildResult b = BestRunOf(o.repeats, {TRADEPAL_CATALOGUE_BINARY, "build", "--no-sums", "-q",
                                              "-f", "-o", out.string(), root.string()});
  std::error_code error;
  const auto records = static_cast<long long>(fs::file_size(out, error) / 88);
  // The yardstick writes nothing that lasts; build writes its catalogue and waits for the disk.
  table.note += " Build writes its catalogue (" +
                Fixed(static_cast<double>(records) * 88 / 1e6, 1) +
                " MB) and makes it durable (fsync, then a rename over the one before) before it "
                "ends, where find's lines go to /dev/null: that wait for the disk is in build's "
                "time alone (its best run took " +
                Fixed(b.elapsed_s - b.Cpu(), 3) + " s more than its CPU time).";
  // With find at 0.40 s, build may take up to 0.60 s; exactly 1.5 times still counts as met.
  table.note += " Target: build within 1.5x of find, " + Ratio(b.elapsed_s, f.elapsed_s) +
                (b.elapsed_s <= 1.5 * f.elapsed_s ? ", met." : ", **missed**.");
  table.rows.push_back({std::to_string(kFolderFiles), Fixed(f.elapsed_s, 4),
                        b.exit_status == 0 ? Fixed(b.elapsed_s, 4) : "failed", Fixed(b.Cpu(), 4),
                        Ratio(b.elapsed_s, f.elapsed_s), Fixed(b.max_rss_mb, 1),
                        std::to_string(records)});
  return table;
}

}  // namespace tp::bench
