// SPDX-License-Identifier: MIT
#include "SumsRuns.h"

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "ChildProcess.h"
#include "MediaRuns.h"
#include "ToolRuns.h"
#include "catalogue/CatalogueRecord.h"

namespace tp::bench {
namespace {

namespace fs = std::filesystem;
using namespace catalogue;

// Measures what checksums cost the tool: a build with and without them against sha1sum over the
// same bytes, and a comparison by content against cat of its input. SumsTables runs the two parts
// in turn, and each makes its test data on first use and keeps them in data_dir. All made contents
// come from Mixed, a function of the file or record number alone, so both sides of a comparison
// can give the same content the same sums without sharing any state. Commands with pipes or
// redirection go through the shell, the tool itself through BestRunOf.
constexpr int kImages = 1000;
constexpr int kFolders = 300, kFilesAFolder = 20;
constexpr std::size_t kFileBytes = 64 * 1024;
constexpr std::size_t kHeaderLength = 128;

// Each step can be undone, so different inputs give different outputs; overflow simply wraps, as
// the type is unsigned.
std::uint64_t Mixed(std::uint64_t x) {  // splitmix64
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// For paths in shell commands: spaces and dollar signs pass unchanged, but the path itself must
// hold no single quote.
std::string Quoted(const fs::path& path) {
  return "'" + path.string() + "'";
}

// A folder of kFolders disks of kFilesAFolder files of kFileBytes each, made once.
fs::path FileTree(const fs::path& data_dir) {
  const fs::path tree = data_dir / "sums-tree";
  // The marker is inside the tree but is not measured: find takes only *.BIN and build is given
  // the DISK folders.
  if (fs::exists(tree / "made")) return tree;
  std::fprintf(stderr, "making a folder of %d files\n", kFolders * kFilesAFolder);
  std::string bytes(kFileBytes, '\0');
  for (int d = 0; d < kFolders; ++d) {
    const fs::path folder = tree / ("DISK" + std::to_string(d));
    fs::create_directories(folder);
    for (int f = 0; f < kFilesAFolder; ++f) {
      // The buffer is filled in whole words, so kFileBytes must stay a multiple of 8.
      for (std::size_t i = 0; i < bytes.size(); i += 8) {
        // The file number goes in the upper half and the offset in the lower: folder 2, file 5
        // gives 2005 above the offset. No two words of the tree share an input, so no two files
        // are alike.
        const std::uint64_t word = Mixed(static_cast<std::uint64_t>(d * 1000 + f) << 32 | i);
        std::memcpy(&bytes[i], &word, 8);
      }
      std::FILE* out = std::fopen((folder / ("FILE" + std::to_string(f) + ".BIN")).c_str(), "wb");
      if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
          std::fclose(out) != 0) {
        throw std::runtime_error("cannot write in " + folder.string());
      }
    }
  }
  std::FILE* made = std::fopen((tree / "made").c_str(), "wb");
  if (made) std::fclose(made);
  return tree;
}

// A catalogue of n records and its sums, side 0 or 1: three in four contents of one side are
// on the other, under other names.
void WriteSummedCatalogue(const fs::path& path, long long n, int side) {
  std::FILE* records = std::fopen(path.c_str(), "wb");
  std::FILE* sums = std::fopen((path.string() + ".sums").c_str(), "wb");
  EVP_MD_CTX* digest = EVP_MD_CTX_new();
  if (!records || !sums || !digest || EVP_DigestInit_ex(digest, EVP_sha1(), nullptr) != 1) {
    throw std::runtime_error("cannot write " + path.string());
  }
  // Spaces hold the place of the header, because the digest it carries is known only after the
  // last record.
  std::string header(kHeaderLength, ' ');
  std::fwrite(header.data(), 1, header.size(), sums);
  static const char* hex = "0123456789abcdef";
  for (long long i = 0; i < n; ++i) {
    // With n = 1,000,000, side 0 holds contents 0 to 999,999 and side 1 holds 250,000 to
    // 1,249,999, so 750,000 are on both.
    const auto content = static_cast<std::uint64_t>(side == 0 ? i : (i + n / 4) % (n + n / 4));
    std::array<std::uint8_t, kCatalogueRecordLength> record{};
    char name[32];
    // The name follows the record number and side, not the content, so a shared content is
    // normally named differently on each side. The result has 12 characters, such as F0001234.ZIP.
    std::snprintf(
        name, sizeof name, "F%07llu.%s",
        static_cast<unsigned long long>(Mixed(static_cast<std::uint64_t>(i * 2 + side)) % 10000000),
        side == 0 ? "ZIP" : "EXE");
    std::memset(&record[kFileNameOffset], ' ', kFileNameLength);
    std::memcpy(&record[kFileNameOffset], name, std::min(std::strlen(name), kFileNameLength));
    char disk[32];
    // A thousand records a disk: record 12,345 is on DISK00012.
    std::snprintf(disk, sizeof disk, "DISK%05lld", i / 1000);
    std::memset(&record[kDiskNameOffset], ' ', kDiskNameLength);
    std::memcpy(&record[kDiskNameOffset], disk, std::strlen(disk));
    // Taken from the content, so that both sides give a shared content the same size, from 1,000
    // to 1,000,999 bytes.
    const auto size = static_cast<std::uint32_t>(1000 + Mixed(content) % 1000000);
    std::memcpy(&record[kFileSizeOffset], &size, 4);
    std::fwrite(record.data(), 1, record.size(), records);
    // The digest takes the name, disk and size as they stand in the record, padding included, in
    // this order for every record.
    EVP_DigestUpdate(digest, &record[kFileNameOffset], kFileNameLength);
    EVP_DigestUpdate(digest, &record[kDiskNameOffset], kDiskNameLength);
    EVP_DigestUpdate(digest, &record[kFileSizeOffset], 4);
    char line[71];
    // The sums are made up from the content number, not computed from data; equal contents get
    // equal sums on both sides, which is what the comparison needs.
    std::uint64_t sum = Mixed(content + 1);
    for (int d = 7; d >= 0; --d, sum >>= 4) line[d] = hex[sum & 15];
    line[8] = ' ';
    // 40 hex digits in pieces of 16, 16 and 8, starting at columns 9, 25 and 41 and ending at
    // column 48.
    for (int w = 0; w < 3; ++w) {
      std::uint64_t word = Mixed(content * 3 + static_cast<std::uint64_t>(w) + 7);
      for (int d = 0; d < (w < 2 ? 16 : 8); ++d, word >>= 4) line[9 + w * 16 + d] = hex[word & 15];
    }
    // 21 bytes from column 49 fill the line to exactly 70, the length CompareTable counts on.
    std::memcpy(line + 49, " 1994-03-02T10:20:00\n", 21);
    std::fwrite(line, 1, 70, sums);
  }
  unsigned char sha1[20];
  unsigned int length = 0;
  EVP_DigestFinal_ex(digest, sha1, &length);
  EVP_MD_CTX_free(digest);
  header = "tradepal-sums 1 records=" + std::to_string(n) + " names-sizes-sha1=";
  for (unsigned char b : sha1) {
    header += hex[b >> 4];
    header += hex[b & 15];
  }
  // Padded to 127 characters and a newline, the header covers the 128 reserved bytes exactly; for
  // a million records its text takes 89.
  header.resize(kHeaderLength - 1, ' ');
  header += '\n';
  std::fseek(sums, 0, SEEK_SET);
  std::fwrite(header.data(), 1, header.size(), sums);
  if (std::fclose(records) != 0 || std::fclose(sums) != 0) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

Table BuildTable(const Options& o) {
  const fs::path work = o.work_dir / "sums";
  fs::create_directories(work);
  Table table{"tradepal-catalogue build with and without sums",
              {"Source", "sha1sum of the same bytes (s)", "build --no-sums (s)", "build (s)",
               "build / sha1sum", "peak RSS (MB)"},
              {},
              "build with sums reads every byte of every file once, for its CRC-32 (zlib) and "
              "SHA-1 (OpenSSL, with the processor's SHA instructions where it has them), as it "
              "walks the disk. Images: the floppy images of the table above, against `cat "
              "IMAGES | sha1sum`; folder: " +
                  std::to_string(kFolders * kFilesAFolder) + " files of 64 KiB in " +
                  std::to_string(kFolders) + " folders, against `sha1sum` of every file. Best of " +
                  std::to_string(o.repeats) + " runs, all in the page cache."};
  const std::vector<std::string> images = FloppyImages(o.data_dir, kImages);
  std::string cat = "cat";
  for (const std::string& image : images) cat += " " + Quoted(image);
  const fs::path out = work / "SUMS.DTA";
  std::vector<std::string> build{
      TRADEPAL_CATALOGUE_BINARY, "build", "-q", "-f", "-o", out.string()};
  build.insert(build.end(), images.begin(), images.end());
  std::vector<std::string> plain = build;
  // The option goes in after the program and the word build; otherwise both commands are the same,
  // down to the output file.
  plain.insert(plain.begin() + 2, "--no-sums");
  const auto row = [&](const std::string& source, const std::string& reference,
                       const std::vector<std::string>& without,
                       const std::vector<std::string>& with) {
    // The reference is a shell command, so its best run is picked here by hand: one run first,
    // then repeats - 1 more, the shortest kept.
    ChildResult r = RunShell(reference);
    for (int i = 1; i < o.repeats; ++i) {
      const ChildResult again = RunShell(reference);
      if (again.elapsed_s < r.elapsed_s) r = again;
    }
    const ChildResult p = BestRunOf(o.repeats, without);
    const ChildResult s = BestRunOf(o.repeats, with);
    table.rows.push_back({source, Fixed(r.elapsed_s, 4), Fixed(p.elapsed_s, 4),
                          Fixed(s.elapsed_s, 4), Ratio(s.elapsed_s, r.elapsed_s),
                          Fixed(s.max_rss_mb, 1)});
  };
  std::fprintf(stderr, "build with sums: %d images\n", kImages);
  row(std::to_string(kImages) + " floppy images", cat + " | sha1sum > /dev/null", plain, build);
  const fs::path tree = FileTree(o.data_dir);
  std::vector<std::string> tree_build{
      TRADEPAL_CATALOGUE_BINARY, "build", "-q", "-f", "-o", out.string()};
  for (int d = 0; d < kFolders; ++d)
    tree_build.push_back((tree / ("DISK" + std::to_string(d))).string());
  std::vector<std::string> tree_plain = tree_build;
  tree_plain.insert(tree_plain.begin() + 2, "--no-sums");
  std::fprintf(stderr, "build with sums: a folder\n");
  // The names pass from find to xargs ended by null bytes, so spaces in the path do no harm.
  row("a folder of " + std::to_string(kFolders * kFilesAFolder) + " files",
      "find " + Quoted(tree) + " -name '*.BIN' -print0 | xargs -0 sha1sum > /dev/null", tree_plain,
      tree_build);
  return table;
}

Table CompareTable(const Options& o, const std::vector<long long>& sizes) {
  const fs::path work = o.work_dir / "sums";
  fs::create_directories(work);
  Table table{"compare --by-content",
              {"Records a side", "cat of both and their sums (s)", "compare --by-content (s)",
               "CPU (s)", "compare / cat", "peak RSS (MB)"},
              {},
              "Two catalogues with their sums, three in four contents of one on the other under "
              "other names, every record with sums (so no keys by name). The comparison reads "
              "both catalogues and sums once for the keys, sorts a key of 32 bytes a record "
              "in bounded memory (in memory up to 64 MiB, two million keys; runs on disk past "
              "that), keeps a bit a record, and reads both again as it writes both lists with "
              "their sums. Best of " +
                  std::to_string(o.repeats) + " runs, all in the page cache."};
  for (const long long n : sizes) {
    // Smaller sizes are passed over; if none is left, the table has headings and a note but no
    // rows.
    if (n < 1'000'000) continue;
    const fs::path home = o.data_dir / ("sums-home-" + CountText(n) + ".dta");
    const fs::path visitor = o.data_dir / ("sums-visitor-" + CountText(n) + ".dta");
    std::error_code error;
    // The visitor's sums are the last file finished, so their length stands for the whole set:
    // 70,000,128 bytes for a million records. A missing file yields an error value that matches no
    // such length, and the set is made.
    if (fs::file_size(visitor.string() + ".sums", error) !=
        kHeaderLength + static_cast<std::uintmax_t>(n) * 70) {
      std::fprintf(stderr, "making catalogues with sums of %lld records\n", n);
      WriteSummedCatalogue(home, n, 0);
      WriteSummedCatalogue(visitor, n, 1);
    }
    // The yardstick reads the four input files once each and writes nothing to disk.
    const std::string cat = "cat " + Quoted(home) + " " + Quoted(home.string() + ".sums") + " " +
                            Quoted(visitor) + " " + Quoted(visitor.string() + ".sums") +
                            " > /dev/null";
    ChildResult c = RunShell(cat);
    for (int i = 1; i < o.repeats; ++i) {
      const ChildResult again = RunShell(cat);
      if (again.elapsed_s < c.elapsed_s) c = again;
    }
    std::fprintf(stderr, "compare --by-content: %lld records a side\n", n);
    const ChildResult r = BestRunOf(
        o.repeats, {TRADEPAL_CATALOGUE_BINARY, "compare", "--by-content", home.string(),
                    visitor.string(), "--out", (work / "lists").string(), "-T", work.string()});
    table.rows.push_back({CountText(n), Fixed(c.elapsed_s, 4),
                          r.exit_status == 0 ? Fixed(r.elapsed_s, 4) : "failed", Fixed(r.Cpu(), 4),
                          Ratio(r.elapsed_s, c.elapsed_s), Fixed(r.max_rss_mb, 1)});
  }
  return table;
}

}  // namespace

// The build table does not depend on sizes, which only choose the rows of the comparison.
std::vector<Table> SumsTables(const Options& options, const std::vector<long long>& sizes) {
  return {BuildTable(options), CompareTable(options, sizes)};
}

}  // namespace tp::bench
