// SPDX-License-Identifier: MIT
#include "ToolRuns.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <stdexcept>
#include <string>
#include <system_error>

#include "ChildProcess.h"
#include "DataSet.h"
#include "catalogue/CatalogueRecord.h"

namespace tp::bench {
namespace {

namespace fs = std::filesystem;
// Times the tool's sort and club commands in child processes and sets them against cat of the same
// input files. ToolTables walks the sizes once for each command; ScrambledHome supplies the
// unsorted input, made from the sorted pair and kept in the data directory for later runs.
// BestRunOf repeats a command and condenses its runs into one result, from which a table row is
// formed. A command that fails gets a short row with its exit status, and the remaining sizes
// still run. This record length turns record counts into file sizes and offsets.
constexpr std::size_t kLength = catalogue::kCatalogueRecordLength;

// A file counts as there only if its size is exactly the expected one, so a copy cut short by an
// interrupted run is made again.
bool Present(const fs::path& path, long long records) {
  std::error_code error;
  return fs::file_size(path, error) == static_cast<std::uintmax_t>(records) * kLength && !error;
}

// Writes the records of a catalogue in a scrambled order, record j of the copy being record
// (j x step) mod n of the original for a step prime to n: memory bounded whatever the size.
void WriteScrambled(const fs::path& from, const fs::path& to, long long records) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  std::FILE* out = std::fopen(to.c_str(), "wb");
  if (in < 0 || out == nullptr) throw std::runtime_error("cannot scramble " + from.string());
  const auto n = static_cast<std::uint64_t>(records);
  // Starts a little above half of n, so neighbours in the copy come from distant places, and goes
  // up until it shares no factor with n. Only then does the walk visit every record exactly once
  // before it returns to 0. For n = 10000 the step is 5000 + 7919 = 12919, and the copy begins
  // with records 0, 2919, 5838, 8757 and 1676.
  std::uint64_t step = n / 2 + 7919;
  while (std::gcd(step, n) != 1) ++step;
  std::uint8_t record[kLength];
  std::uint64_t at = 0;
  for (std::uint64_t j = 0; j < n; ++j) {
    // A short read counts as a failure too, so the source must hold at least n whole records.
    if (::pread(in, record, kLength, static_cast<off_t>(at * kLength)) !=
            static_cast<ssize_t>(kLength) ||
        std::fwrite(record, 1, kLength, out) != kLength) {
      throw std::runtime_error("cannot scramble " + from.string());
    }
    // Keeps at equal to (j x step) mod n by addition alone, without the large product.
    at = (at + step) % n;
  }
  ::close(in);
  // fclose writes out the last buffered bytes, so a full disk may show only here.
  if (std::fclose(out) != 0) throw std::runtime_error("cannot write " + to.string());
}

// The home catalogue of the sorted pair, scrambled (HS10K.DTA).
std::string ScrambledHome(const fs::path& data_dir, long long records) {
  const CataloguePair sorted = SortedPair(data_dir, records);
  const std::string name = "HS" + SizeTag(records) + ".DTA";
  if (!Present(data_dir / name, records)) {
    std::fprintf(stderr, "generating %s\n", name.c_str());
    WriteScrambled(data_dir / sorted.home, data_dir / name, records);
  }
  return name;
}

bool Failed(const ChildResult& r) {
  return r.exit_status != 0;
}

std::string Failure(const ChildResult& r) {
  return "failed (exit " + std::to_string(r.exit_status) + ")";
}

}  // namespace

// Time and peak memory may come from different runs: 1.2 s with 50 MB and 1.0 s with 48 MB give
// 1.0 s with 50 MB. A failed run is returned at once, so the caller sees its exit status and not
// an earlier success.
ChildResult BestRunOf(int repeats, const std::vector<std::string>& argv) {
  ChildResult best;
  double rss = 0;
  for (int i = 0; i < repeats; ++i) {
    ChildResult r = RunChild(argv, false);
    if (Failed(r)) return r;
    rss = std::max(rss, r.max_rss_mb);
    if (i == 0 || r.elapsed_s < best.elapsed_s) best = r;
  }
  best.max_rss_mb = rss;
  return best;
}

std::vector<Table> ToolTables(const Options& o, const std::vector<long long>& sizes) {
  const std::string tool = TRADEPAL_CATALOGUE_BINARY;
  const fs::path work = o.work_dir / "tool";
  const fs::path temp = work / "tmp";
  fs::create_directories(temp);

  Table sort{"tradepal-catalogue sort of a scrambled catalogue",
             {"Records", "cat (s)", "sort (s)", "CPU (s)", "vs cat", "ns a record", "peak RSS (MB)",
              "runs on disk (MB)", "output in order"},
             {},
             "`sort IN -o OUT -T DIR` on the home catalogue in a scrambled order, both files on "
             "the same disk, best of " +
                 std::to_string(o.repeats) +
                 " runs. The sort holds at most 64 MiB of records and keys; a larger catalogue "
                 "is sorted in runs kept in temporary files and merged as the output is "
                 "written, so its peak memory stays flat. The output is checked with "
                 "`sort --check`."};
  for (long long n : sizes) {
    std::fprintf(stderr, "%s records: tool sort\n", CountText(n).c_str());
    const fs::path in = o.data_dir / ScrambledHome(o.data_dir, n);
    const fs::path out = work / ("sorted" + SizeTag(n) + ".DTA");
    const ChildResult cat = BestRunOf(o.repeats, {"cat", in.string()});
    const ChildResult s =
        BestRunOf(o.repeats, {tool, "sort", in.string(), "-o", out.string(), "-T", temp.string()});
    if (Failed(s)) {
      // Only three cells: the failure text stands in the sort column and the rest of the row is
      // left out.
      sort.rows.push_back({CountText(n), Fixed(cat.elapsed_s, 4), Failure(s)});
      continue;
    }
    // The order check alone would accept an output that lost records, so the size must match the
    // input's count as well.
    const bool in_order =
        RunChild({tool, "sort", "--check", out.string()}, false).exit_status == 0 &&
        Present(out, n);
    // Runs go to disk when the records and their 16-byte keys exceed the sort's memory.
    const double records = static_cast<double>(n);
    // Worked out from the record count, not measured: at or below 64 MiB of records and keys it is
    // 0, above that the size of all records in units of 10^6 bytes.
    const double runs_mb =
        records * (kLength + 16) > 64.0 * 1024 * 1024 ? records * kLength / 1e6 : 0;
    // Seconds become nanoseconds a record: 0.5 s for 1000000 records gives 500.
    sort.rows.push_back({CountText(n), Fixed(cat.elapsed_s, 4), Fixed(s.elapsed_s, 4),
                         Fixed(s.Cpu(), 4), Ratio(s.elapsed_s, cat.elapsed_s),
                         Fixed(s.elapsed_s / static_cast<double>(n) * 1e9, 0),
                         Fixed(s.max_rss_mb, 1), Fixed(runs_mb, 0), in_order ? "yes" : "NO"});
    // Frees the disk before the next size, as each output is as large as its input.
    fs::remove(out);
  }

  Table club{
      "tradepal-catalogue club of three members",
      {"Records each", "cat of the three (s)", "club (s)", "CPU (s)", "vs cat", "peak RSS (MB)"},
      {},
      "`club H V HS --out DIR` (the matrix to /dev/null, a NEEDS list for each "
      "member): the sorted pair and the home catalogue scrambled, each sorted in the "
      "tool's bounded memory (64 MiB shared by the members), then merged in one pass. "
      "Best of " +
          std::to_string(o.repeats) + " runs."};
  for (long long n : sizes) {
    // One million records is still run; larger sizes appear only in the sort table.
    if (n > 1'000'000) continue;
    std::fprintf(stderr, "%s records: tool club\n", CountText(n).c_str());
    const CataloguePair pair = SortedPair(o.data_dir, n);
    // The order here must match the names H,V,HS given to the tool below.
    const std::vector<std::string> members{(o.data_dir / pair.home).string(),
                                           (o.data_dir / pair.visitor).string(),
                                           (o.data_dir / ScrambledHome(o.data_dir, n)).string()};
    const ChildResult cat = BestRunOf(o.repeats, {"cat", members[0], members[1], members[2]});
    const ChildResult c =
        BestRunOf(o.repeats, {tool, "club", members[0], members[1], members[2], "--names", "H,V,HS",
                              "--out", (work / "needs").string(), "-T", temp.string()});
    if (Failed(c)) {
      club.rows.push_back({CountText(n), Fixed(cat.elapsed_s, 4), Failure(c)});
      continue;
    }
    club.rows.push_back({CountText(n), Fixed(cat.elapsed_s, 4), Fixed(c.elapsed_s, 4),
                         Fixed(c.Cpu(), 4), Ratio(c.elapsed_s, cat.elapsed_s),
                         Fixed(c.max_rss_mb, 1)});
  }
  return {sort, club};
}

}  // namespace tp::bench
