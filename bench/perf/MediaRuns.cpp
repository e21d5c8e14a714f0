// SPDX-License-Identifier: MIT
#include "MediaRuns.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

#include "ChildProcess.h"
#include "ToolRuns.h"

namespace tp::bench {
namespace {

namespace fs = std::filesystem;

constexpr int kImageCounts[] = {100, 1000};
constexpr int kFloppyKilobytes = 1440;

void Run(const std::vector<std::string>& argv) {
  const ChildResult r = RunChild(argv, true);
  if (r.exit_status != 0) throw std::runtime_error(argv[0] + " failed: " + r.output);
}

void WriteText(const fs::path& path, const std::string& text) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out || std::fwrite(text.data(), 1, text.size(), out) != text.size() ||
      std::fclose(out) != 0) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

// A floppy of 1991 made with mkfs.fat and mcopy: a dozen files (some with long names), a
// DESCRIPT.ION for some of them and a shareware ZIP with its FILE_ID.DIZ.
fs::path TemplateFloppy(const fs::path& dir) {
  const fs::path src = dir / "template";
  fs::remove_all(src);
  fs::create_directories(src / "DOCS");
  std::string descriptions;
  for (int i = 0; i < 10; ++i) {
    const std::string name = i % 3 == 0 ? "Long Program Name " + std::to_string(i) + ".exe"
                                        : "PROG" + std::to_string(i) + ".EXE";
    WriteText(src / name, std::string(static_cast<std::size_t>(1000 + i * 7919), 'p'));
    if (i % 2 == 0) descriptions += "\"" + name + "\" Program number " + std::to_string(i) + "\r\n";
  }
  WriteText(src / "DESCRIPT.ION", descriptions);
  WriteText(src / "DOCS/README.TXT", std::string(20000, 'r'));
  WriteText(dir / "FILE_ID.DIZ", "A shareware game of 1991, the demo version\r\n");
  WriteText(dir / "GAME.EXE", std::string(50000, 'g'));
  fs::remove(src / "GAME.ZIP");
  Run({"zip", "-q", "-j", "-X", (src / "GAME.ZIP").string(), (dir / "FILE_ID.DIZ").string(),
       (dir / "GAME.EXE").string()});
  const fs::path image = dir / "TEMPLATE.IMG";
  fs::remove(image);
  Run({"mkfs.fat", "-C", image.string(), std::to_string(kFloppyKilobytes)});
  std::vector<std::string> copy{"mcopy", "-s", "-i", image.string()};
  for (const auto& entry : fs::directory_iterator(src)) copy.push_back(entry.path().string());
  copy.push_back("::/");
  Run(copy);
  return image;
}

// A copy of from that leaves the blocks of zeros unwritten, as a sparse file.
void SparseCopy(const fs::path& from, const fs::path& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (in < 0 || out < 0) throw std::runtime_error("cannot copy " + from.string());
  char block[4096];
  off_t at = 0;
  for (ssize_t n; (n = ::read(in, block, sizeof block)) > 0; at += n) {
    if (std::all_of(block, block + n, [](char c) { return c == 0; })) continue;
    if (::pwrite(out, block, static_cast<std::size_t>(n), at) != n) {
      throw std::runtime_error("cannot write " + to.string());
    }
  }
  if (::ftruncate(out, at) != 0) throw std::runtime_error("cannot write " + to.string());
  ::close(in);
  ::close(out);
}

// count floppies, each labelled DISK_nnnn, made once and kept with the catalogues.
std::vector<std::string> Floppies(const fs::path& data_dir, int count) {
  const fs::path dir = data_dir / "floppies";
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
  const fs::path image = TemplateFloppy(dir);
  for (int i = 0; i < count; ++i) {
    SparseCopy(image, images[static_cast<std::size_t>(i)]);
    char label[32];
    std::snprintf(label, sizeof label, "::DISK_%04d", i + 1);
    Run({"mlabel", "-i", images[static_cast<std::size_t>(i)], label});
  }
  WriteText(done, "");
  return images;
}

}  // namespace

std::vector<std::string> FloppyImages(const fs::path& data_dir, int count) {
  ::setenv("MTOOLS_SKIP_CHECK", "1", 1);
  return Floppies(data_dir, count);
}

Table MediaTable(const Options& o) {
  ::setenv("MTOOLS_SKIP_CHECK", "1", 1);
  const fs::path work = o.work_dir / "media";
  fs::create_directories(work);
  Table table{"tradepal-catalogue build over floppy images",
              {"Images", "cat of the images (s)", "build (s)", "CPU (s)", "ms an image",
               "peak RSS (MB)", "records"},
              {},
              "`build IMAGE... -o FILE`: 1.44 MB FAT12 floppy images made with mkfs.fat and "
              "mcopy, each with a volume label, 13 files in two folders (long names among "
              "them), a DESCRIPT.ION and a ZIP holding a FILE_ID.DIZ, so that every file's "
              "description is looked for and every file is tried as an archive. Best of " +
                  std::to_string(o.repeats) +
                  " runs, all in the page cache; cat reads every byte of every image. One "
                  "image is open at a time and its records go to a temporary file; the peak "
                  "grows only with the final sort of the records, 104 bytes a record in memory "
                  "up to the sort's 64 MiB, beyond which it sorts in runs on disk."};
  for (const int count : kImageCounts) {
    std::fprintf(stderr, "%d floppy images: tool build\n", count);
    const std::vector<std::string> images = Floppies(o.data_dir, count);
    std::vector<std::string> cat{"cat"};
    cat.insert(cat.end(), images.begin(), images.end());
    const fs::path out = work / "FLOPPIES.DTA";
    std::vector<std::string> build{
        TRADEPAL_CATALOGUE_BINARY, "build", "-q", "-f", "-o", out.string()};
    build.insert(build.end(), images.begin(), images.end());
    const ChildResult c = BestRunOf(o.repeats, cat);
    const ChildResult b = BestRunOf(o.repeats, build);
    if (b.exit_status != 0) {
      table.rows.push_back({std::to_string(count), Fixed(c.elapsed_s, 4),
                            "failed (exit " + std::to_string(b.exit_status) + ")"});
      continue;
    }
    std::error_code error;
    const auto records = static_cast<long long>(fs::file_size(out, error) / 88);
    table.rows.push_back({std::to_string(count), Fixed(c.elapsed_s, 4), Fixed(b.elapsed_s, 4),
                          Fixed(b.Cpu(), 4), Fixed(b.elapsed_s / count * 1000, 2),
                          Fixed(b.max_rss_mb, 1), std::to_string(records)});
  }
  return table;
}

}  // namespace tp::bench
