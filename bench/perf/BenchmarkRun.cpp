// SPDX-License-Identifier: MIT
#include "BenchmarkRun.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "CatalogueGenerator.h"
#include "ChildProcess.h"
#include "DataSet.h"
#include "FindRuns.h"
#include "Machine.h"
#include "MediaRuns.h"
#include "Report.h"
#include "SumsRuns.h"
#include "TerminalRuns.h"
#include "ToolRuns.h"

namespace tp::bench {
namespace {

namespace fs = std::filesystem;

// Roughly the bytes one size needs on disk: two catalogues, the extracted and sorted names,
// two swap lists.
double BytesNeeded(long long records) {
  // One record takes 2 x 88 + 4 x 13 + 2 x 57 = 342 bytes: an 88-byte catalogue record in two
  // files, a 12-character name and its newline in four, a 57-byte swap record in two. A size of
  // 10^6 thus needs 342 MB.
  return static_cast<double>(records) * (2 * 88 + 4 * 13 + 2 * 57);
}

// Takes f_bavail, the blocks an ordinary user may still fill, not f_bfree, which also counts those
// kept for root. A failed statvfs gives 0, so Run then skips the sizes whose catalogues do not
// exist yet.
double FreeBytes(const fs::path& dir) {
  struct statvfs st {};
  if (::statvfs(dir.c_str(), &st) != 0) return 0;
  return static_cast<double>(st.f_bavail) * static_cast<double>(st.f_frsize);
}

// A child can end with status 0 and still have reported an "error" value, so both are looked at.
// Test a result with this before using its times or values.
bool Failed(const ChildResult& r) {
  return r.exit_status != 0 || r.values.count("error") != 0;
}

// Meant for a result that Failed holds for. The child's own error text goes before its exit
// status: an error value of "no file" gives "failed (no file)", and without one status 2 gives
// "failed (exit 2)".
std::string FailureText(const ChildResult& r) {
  const auto error = r.values.find("error");
  return "failed (" +
         (error != r.values.end() ? error->second : "exit " + std::to_string(r.exit_status)) + ")";
}

// Takes the times by value because it sorts them. An even count averages the two middle values: 3,
// 1, 10, 2 sort to 1, 2, 3, 10, mid is 2 and the result is (2 + 3) / 2 = 2.5. No values give 0.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 != 0 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

double Smallest(const std::vector<double>& values) {
  // The empty check must come first, as min_element then returns end(), which cannot be
  // dereferenced.
  return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

// The best (shortest) of `repeats` runs, with the median of all of them; its peak memory is
// the largest seen in any of them.
ChildResult Best(int repeats, const std::function<ChildResult()>& run) {
  ChildResult best;
  double rss = 0;
  std::vector<double> times;
  for (int i = 0; i < repeats; ++i) {
    ChildResult r = run();
    // The first failure ends the series and goes back as it is, so callers see the failed run
    // rather than the best of the earlier ones, and no median is worked out.
    if (Failed(r)) {
      std::fprintf(stderr, "a run failed: %s\n%s", FailureText(r).c_str(), r.output.c_str());
      return r;
    }
    // The peak is gathered apart from best, as the shortest run need not be the one with the
    // largest peak.
    rss = std::max(rss, r.max_rss_mb);
    times.push_back(r.elapsed_s);
    // The first run is taken outright, as best holds no measured time yet; on a tie the earlier
    // run stays. Values such as op_elapsed_s come along with the run that is kept, so they belong
    // to the shortest process and are not the smallest of their own kind.
    if (i == 0 || r.elapsed_s < best.elapsed_s) best = r;
  }
  // Set after the loop, because taking over a run also takes over that run's own peak.
  best.max_rss_mb = rss;
  best.median_s = Median(times);
  return best;
}

// "best / median" of a time, and of a ratio of two times.
std::string Spread(double best, double median, int decimals) {
  return Fixed(best, decimals) + " / " + Fixed(median, decimals);
}
// Divides best by best and median by median, so the two times in a ratio need not come from runs
// made side by side. Bests of 0.03 s and 0.02 s give 1.5, medians of 0.04 s and 0.02 s give 2.
std::string RatioSpread(const ChildResult& r, const ChildResult& base) {
  return Ratio(r.elapsed_s, base.elapsed_s) + " / " + Ratio(r.median_s, base.median_s);
}

// Whether the names of a swap list, one a line, are exactly the lines of a file.
bool NamesAre(const fs::path& swap_list, const fs::path& lines) {
  std::ifstream list(swap_list, std::ios::binary);
  std::string names;
  // A swap record is 57 bytes with the name in its first 12. The loop turns the list into one name
  // a line at full width, the form that RunToolChain's extraction gives to sort and comm.
  char record[57];
  while (list.read(record, sizeof record)) names.append(record, 12).push_back('\n');
  std::ifstream expected(lines, std::ios::binary);
  const std::string want((std::istreambuf_iterator<char>(expected)),
                         std::istreambuf_iterator<char>());
  // gcount is what the last, failing read still got: 0 when the list ends on a record, 1 for a
  // list of 115 bytes (2 x 57 + 1). A list cut inside a record thus fails the check even if its
  // whole records match.
  return list.gcount() == 0 && names == want;
}

// Counts newlines, so text after the last newline is not counted, and a file that cannot be opened
// gives 0.
long long LineCount(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return static_cast<long long>(
      std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
}

// For the command lines of RunToolChain: within single quotes the shell leaves spaces, $ and * in
// a path alone.
std::string Quote(const fs::path& path) {
  return "'" + path.string() + "'";
}

// From this size on the ratios to cat measure the work rather than the start of a process.
constexpr long long kWorkSizedRecords = 1000000;

// How to read the figures, and what stands between the program and the anchors.
constexpr const char* kReading =
    "How to read them: `cat` is the floor of one pass over the data. At 10^4 and 10^5 records "
    "every figure is mostly the start of a process (about 1 ms for cat, a little more for the "
    "program), so the targets against cat are judged from 10^6 records on.\n\n"
    "What the figures rest on, and what stands in the way where a target is missed:\n\n"
    "- Read-ahead: every catalogue is read through one window of 256 KB at a page-aligned "
    "address, filled at page-aligned file offsets (a record that straddles its end is read "
    "with the next window). Filled at multiples of 88 into a vector, the kernel's copy into it "
    "ran from 15% to three times slower.\n"
    "- Statistics: the records are taken a run at a time, as many whole records as the window "
    "holds, and their sizes added in a loop with nothing else in it (the single-precision total "
    "stays in a register: one rounded addition a record); the window's lines are written when "
    "they can be seen (a frame of the display is due, the run ends or fails), so the frames "
    "and the final screen are those of the record-by-record run. What is left beyond cat is "
    "the start of the process and about 2 ns a record: at 10^7 records the profile shows 66% "
    "of the time in the kernel's copy into the window and 15% in its page-cache lookups, as "
    "for cat, and 10% in the loop. Where the page cache holds a catalogue in large pages, cat "
    "reads 10^6 records (88 MB) in about 5 ms, and the fixed cost of a run (the start of the "
    "process and of the operation, about 2 ms, against about 1 ms for cat) is a third of the "
    "figure: the target at 10^6 is then missed by that start, while the time a record stays "
    "that of 10^7, where the target is met.\n"
    "- Sorted comparison: one merge walk over both catalogues, each read once, in order, a run "
    "of the window's whole records at a time; it writes both swap lists as it goes, passes a "
    "run of one name on both sides as a whole, and checks each record's name against the one "
    "before it (the same comparison tells a run of one name). Its reads are those of cat of "
    "both files; what is left beyond them is the walk itself, the swap records of the names "
    "one side lacks and their writes, and the start of the process. The walk keeps each "
    "side's name in two registers, looks at the frame clock only where a stretch of 256 "
    "records of either side ends, and builds each swap record straight in the list's buffer: "
    "over 10^6 records a side the whole process takes 61 million instructions (callgrind), "
    "where the walk that stepped and counted record by record and copied each swap record "
    "into the buffer took 86 million, about 30 instructions a record of either side in the "
    "walk. Swap lists go out 57 pages at a time, whole pages that the page cache takes in "
    "large pages (the 114 MB of lists at 10^7 took 0.058 s in writes of 14 pages, 0.027 s in "
    "writes of 57; writes of 228 took 0.021 s, 6 ms less for four times the buffers' memory, "
    "and 57 are kept). Files copied in large writes sit in the page cache in larger pages, "
    "and cat reads them faster than files written in small pieces, up to three or four times "
    "on this machine; a file written in small pieces that the cache has let go and read again "
    "comes back in large pages too, so the two rows of a size differ by as much as the cache "
    "happened to keep (each is measured against cat of its own files). Where cat reads from "
    "large pages the comparison's own work shows, and the target of 2.0x is missed: at 10^7 "
    "records the copy costs 3 to 4 ns a record of either side, the comparison's own work about "
    "5 ns more. At 10^7 records the profile (perf) shows the kernel's copy into the windows "
    "and "
    "its page-cache lookups at about half of the time, as for cat, the walk and the building "
    "of swap records at a quarter to a third, and the writes of the lists at an eighth, of "
    "which three quarters are the file system's accounting of each new block (reserving the "
    "blocks of each write before it, with fallocate, would take 8 ms off; the lists do not, "
    "as a list cut short by a failure would then keep blocks past its end). tradepal-catalogue "
    "starts as tradepal does, in 2 ms of CPU and 4 MB: The Sleuth Kit (with curl, GnuTLS, ICU "
    "and the 45 libraries it brings) and libarchive, which only build needs, are loaded when "
    "build first reads an image or an archive; linked, they took 14 to 17 ms and 10 MB at "
    "every start, more than cat of both catalogues at 10^6 records. The count on row 16 is "
    "written when it can be seen, as the "
    "statistics' lines are. A record out of name order sends the comparison back to the two passes "
    "from the "
    "start (both lists emptied), which read both catalogues twice more: the row with the home "
    "catalogue out of order at its end is that fallback at its dearest. Mapping the files "
    "into memory would copy less than cat does; we do not: a catalogue cut short while mapped "
    "would end the program, where a read just comes up short (and the comparison then fails "
    "as a catalogue that changed). The benchmark deletes the swap lists between its runs, as "
    "leaving the program does; a comparison that finds them deletes them first.\n"
    "- The two passes' worst case (sorted catalogues that share no name) was quadratic as "
    "stated: 10^4 records each took 0.61 s, 10^6 would have taken over an hour. The one walk "
    "is linear (see its table), and so are the passes where they run; shuffled catalogues, "
    "which the walk leaves to the passes at once, still cost what the passes' lookups cost.\n"
    "- Printing has no target; it writes one line at a time to the printer (about 114,000 "
    "writes for 10^5 records), as a line printer is driven.\n"
    "- tradepal-catalogue find reads each file once through the same read-ahead window, a run "
    "of whole records at a time, and looks at each name first: sixteen bytes compared at once "
    "with the first two characters of the pattern's longest literal part, in both cases, so "
    "that a name that cannot match costs a few instructions and the pattern itself runs only "
    "where they stand side by side. What is left beyond cat is the start of the process (about "
    "1 ms more than cat's) and about 1 ns a record; it is three to four times as fast as grep "
    "-F over the same bytes, and no index is needed at these sizes. dump builds its lines in a "
    "buffer of its own, the three texts of a record looked at together sixteen bytes at a time "
    "and copied whole where none needs a glyph or quotes, the numbers as pairs of digits: about "
    "250 instructions a record (callgrind), where its lines through iostream took about 5,600 "
    "(12 s at 10^7 records on this machine; the output is the same byte for byte). To "
    "/dev/null it is about 3.5x cat; to a pipe the copy of its text into the pipe (about as "
    "many bytes as the catalogue) and the reader's waking add about 17 ns a record to its "
    "30 ns of work, and the target of 4x is missed.\n\n";

// Measures step by step and reports at the end. The table methods append to tables_ in the order
// the report prints them, keep the worst results in figures_ and note in skipped_ what could not
// run; Write turns all three into text. An object is meant for a single Run, as a second would
// append the same tables again.
class Benchmark {
 public:
  explicit Benchmark(const Options& options) : o_(options) {}

  // Leaves out the sizes that do not fit on the disk, prepares the catalogues, runs the
  // measurements one after another and returns Write's exit status. Write must come last, as it
  // reads the figures the table methods leave, and TerminalTables must come before ProgramTable,
  // which relies on its note about a missing program.
  int Run() {
    fs::create_directories(o_.data_dir);
    fs::create_directories(o_.work_dir);
    std::string machine = DescribeMachine(o_.data_dir);
    std::fputs(machine.c_str(), stdout);
    std::vector<long long> sizes;
    for (long long n : o_.sizes) {
      const CataloguePair pair{"H" + SizeTag(n) + ".DTA", "V" + SizeTag(n) + ".DTA"};
      const bool present =
          fs::exists(o_.data_dir / pair.home) && fs::exists(o_.data_dir / pair.visitor);
      // A pair that is already there is measured whatever space is free; one that must be made
      // needs half as much again as BytesNeeded, plus 1 GB. For 10^7 records that is 1.5 x 3.42 GB
      // + 1 GB = 6.13 GB.
      if (!present && FreeBytes(o_.data_dir) < 1.5 * BytesNeeded(n) + 1e9) {
        skipped_ += "- " + CountText(n) + " records skipped: not enough free disk space.\n";
        continue;
      }
      sizes.push_back(n);
    }
    std::fprintf(stderr, "preparing catalogues\n");
    // Called for the files; the names are dropped, as the table methods ask SortedPair again.
    // Doing it here puts the making of these catalogues ahead of the first measurement.
    for (long long n : sizes) SortedPair(o_.data_dir, n);

    ScaleTables(sizes);
    UnsortedTables();
    // Takes the last size listed, which is the largest only if the options give the sizes in
    // rising order. TerminalTables picks its browser size the same way.
    if (!sizes.empty()) BrowserTable(sizes.back());
    PrintTable();
    TerminalTables(sizes);
    ProgramTable(sizes);
    for (Table& table : ToolTables(o_, sizes)) tables_.push_back(std::move(table));
    // FindTable is handed find_figures_ here; nothing else in this class touches it before Targets
    // reads it.
    tables_.push_back(FindTable(o_, sizes, find_figures_));
    tables_.push_back(MediaTable(o_));
    tables_.push_back(FolderTable(o_));
    for (Table& table : SumsTables(o_, sizes)) tables_.push_back(std::move(table));
    return Write(machine);
  }

 private:
  // Runs one of this program's own child modes: {"stats", dir, file} becomes {self, "child",
  // "stats", dir, file}. The folder is the child's working directory, and what the last repeat
  // leaves there stays, which ScaleTables needs to check the swap lists.
  ChildResult Workload(const std::string& folder, std::vector<std::string> args) {
    const fs::path cwd = o_.work_dir / folder;
    fs::create_directories(cwd);
    args.insert(args.begin(), {o_.self.string(), "child"});
    return Best(o_.repeats, [&] {
      // Done before each repeat, not once: a comparison that finds lists from the run before
      // deletes them first, and that work would fall into its measured time.
      RemoveSwapLists(cwd);
      return RunChild(args, true, cwd);
    });
  }

  // One process reads all the files, so the cost of starting cat counts once, as it does for the
  // program it is set against.
  ChildResult Cat(const std::vector<fs::path>& files) {
    std::vector<std::string> args{"cat"};
    for (const fs::path& f : files) args.push_back(f.string());
    return Best(o_.repeats, [&] { return RunChild(args, false); });
  }

  // tradepal-catalogue compare of two catalogues, its lists into the work folder.
  ChildResult ToolCompare(const fs::path& home, const fs::path& visitor) {
    // A folder of its own, apart from the one Workload gives the comparison, so that both sets of
    // swap lists are there when ScaleTables checks them.
    const fs::path out = o_.work_dir / "tool-compare";
    fs::create_directories(out);
    return Best(o_.repeats, [&] {
      RemoveSwapLists(out);
      return RunChild({TRADEPAL_CATALOGUE_BINARY, "compare", home.string(), visitor.string(),
                       "--out", out.string()},
                      false);
    });
  }

  // For each size, measures the anchors, then the statistics, then the comparison over two or
  // three variants of the pair. A failed workload gets a short row with its reason and adds
  // nothing to the figures.
  void ScaleTables(const std::vector<long long>& sizes) {
    Table stats{"Statistics over one catalogue",
                {"Records", "cat (s)", "statistics (s)", "of which the operation (s)", "CPU (s)",
                 "vs cat", "ns a record", "peak RSS (MB)", "load"},
                {},
                "Whole processes, both in the page cache; times and ratios are the best / the "
                "median of " +
                    std::to_string(o_.repeats) +
                    " runs (the other columns those of the best), load the 1-minute load "
                    "average after them. Target: within 1.2x of cat."};
    // The cells of a row are matched to these headings by position alone, so a new column needs
    // its cell at the same place in the rows pushed below.
    Table compare{
        "Comparison of two sorted catalogues sharing 90% of their names",
        {"Records each", "catalogues", "cat of both (s)", "comparison (s)", "vs cat",
         "tool compare (s)", "tool vs cat", "CPU (s)", "ns an outer record",
         "peak RSS, program / tool (MB)", "lists = comm", "vs sort + comm", "load"},
        {},
        "The comparison is the whole program operation (the one walk, or the two passes after "
        "it where a catalogue is out of order; the real Screen), headless; tool compare is "
        "`tradepal-catalogue compare HOME VISITOR --out DIR`, the whole process with its "
        "summary. Each row's cat reads the same two files in the same run. Catalogues: "
        "written in small pieces (the generator's, as an editor or a program writing record "
        "by record leaves them), copied in large writes (8 MiB each: the page cache keeps "
        "them in larger pages, which every read copies faster), and the home catalogue "
        "copied in large writes with its last two records swapped (out of order: the walk "
        "meets it at the end and the two passes follow, the fallback's worst case). Times "
        "and ratios are the best / the median of the runs. sort + comm is `LC_ALL=C sort` of "
        "both name lists and `comm -23`, `comm -13` over names already extracted (with perl; "
        "extraction and sort + comm shown below the table); lists = comm when the names of "
        "both swap lists, of the program and of the tool, are in order byte for byte the "
        "lines comm gives. Targets: sorted catalogues within 2.0x of cat of both files; "
        "faster than sort + comm at every size."};
    // Gathers one line for each size; the lines go under the comparison table once the loop is
    // done.
    std::string anchors;
    for (long long n : sizes) {
      const CataloguePair pair = SortedPair(o_.data_dir, n);
      const fs::path home = o_.data_dir / pair.home, visitor = o_.data_dir / pair.visitor;
      // Standard output is buffered and standard error is not, so this flush keeps the two in
      // order when both go to the same place.
      std::fflush(stdout);
      std::fprintf(stderr, "%s records: anchors\n", CountText(n).c_str());
      // The result is dropped. Without this pass the first measured cat might wait for the disk,
      // which would raise its median and make the ratios to it look better than they are.
      Cat({home, visitor});  // into the page cache
      const ChildResult cat_one = Cat({home});
      // Must run before the variants, as it writes the only_home and only_visitor lists that their
      // swap lists are checked against.
      const ToolChain tools = RunToolChain(home, visitor, SizeTag(n));

      std::fflush(stdout);
      std::fprintf(stderr, "%s records: statistics\n", CountText(n).c_str());
      const ChildResult s = Workload("stats", {"stats", o_.data_dir.string(), pair.home});
      if (Failed(s)) {
        stats.rows.push_back({CountText(n), Fixed(cat_one.elapsed_s, 4), FailureText(s)});
      } else {
        // The ratio to cat takes whole processes, the time a record takes the operation alone:
        // 0.02 s over 10^6 records is 0.02 / 10^6 x 10^9 = 20 ns.
        stats.rows.push_back({CountText(n), Spread(cat_one.elapsed_s, cat_one.median_s, 4),
                              Spread(s.elapsed_s, s.median_s, 4), Fixed(s.Value("op_elapsed_s"), 4),
                              Fixed(s.Cpu(), 4), RatioSpread(s, cat_one),
                              Fixed(s.Value("op_elapsed_s") / static_cast<double>(n) * 1e9, 0),
                              Fixed(s.max_rss_mb, 1), Fixed(LoadAverage(), 2)});
        // Smaller sizes keep their row but stay out of the target, which is judged on the worst of
        // the large ones.
        if (n >= kWorkSizedRecords) {
          figures_.stats_vs_cat = std::max(figures_.stats_vs_cat, s.elapsed_s / cat_one.elapsed_s);
        }
        figures_.peak_rss_mb = std::max(figures_.peak_rss_mb, s.max_rss_mb);
        // The smallest and the largest peak over the sizes together show whether memory stays flat
        // as the catalogues grow; Targets wants them less than 2 MB apart.
        figures_.min_rss_mb = std::min(figures_.min_rss_mb, s.max_rss_mb);
      }

      anchors += "- " + CountText(n) + " records: extract names " + Fixed(tools.extract_s, 3) +
                 " s, sort + comm " + Fixed(tools.sort_comm_s, 3) + " s.\n";
      // The sorted flag tells whether the pair is in name order. Where it is not, the comparison
      // falls back to the two passes and its lists may hold more names than comm gives, so such a
      // row counts neither for the time targets nor for the agreement of the lists.
      struct Variant {
        const char* label;
        CataloguePair pair;
        bool sorted;
      };
      std::vector<Variant> variants{{"small pieces", pair, true},
                                    {"large writes", LargeWritePair(o_.data_dir, n), true}};
      // With the disorder at the very end, the walk does nearly all its work before the two passes
      // start over. It is measured only at sizes where the ratio to cat is more than the start of
      // a process.
      if (n >= kWorkSizedRecords) {
        variants.push_back({"large writes, home out of order at its end",
                            LateDisorderPair(o_.data_dir, n), false});
      }
      for (const Variant& variant : variants) {
        const fs::path h = o_.data_dir / variant.pair.home, v = o_.data_dir / variant.pair.visitor;
        std::fflush(stdout);
        std::fprintf(stderr, "%s records: comparison, %s\n", CountText(n).c_str(), variant.label);
        // The variants are different files, so the warming and the measured cat are repeated for
        // each of them.
        Cat({h, v});  // into the page cache
        const ChildResult cat = Cat({h, v});
        const ChildResult c = Workload(
            "compare", {"compare", o_.data_dir.string(), variant.pair.home, variant.pair.visitor});
        const ChildResult t = ToolCompare(h, v);
        // One row holds the figures of both the program and the tool, so a failure of either gives
        // up the times of the other as well.
        if (Failed(c) || Failed(t)) {
          compare.rows.push_back({CountText(n), variant.label, Fixed(cat.elapsed_s, 4),
                                  Failed(c) ? FailureText(c) : "",
                                  Failed(t) ? FailureText(t) : ""});
          continue;
        }
        const fs::path lists = o_.work_dir / "compare", tool_lists = o_.work_dir / "tool-compare",
                       names = o_.work_dir / "names";
        // The names cross over: VISITOR.SWP lists what the visitor catalogue lacks, which are the
        // names only home has (comm -23), and HOME.SWP the reverse. The comm lists were made from
        // the small-pieces pair and serve its copies too. They carry no size in their file names,
        // so this check must be made before the next size overwrites them.
        const bool agree = NamesAre(lists / "VISITOR.SWP", names / "only_home") &&
                           NamesAre(lists / "HOME.SWP", names / "only_visitor") &&
                           NamesAre(tool_lists / "VISITOR.SWP", names / "only_home") &&
                           NamesAre(tool_lists / "HOME.SWP", names / "only_visitor");
        // The operation's time is divided by 2n because the records of both catalogues count: 0.04
        // s at 10^6 records a side is 0.04 / (2 x 10^6) x 10^9 = 20 ns. The cell for the lists
        // shows a dash for an unsorted pair, where equality with comm is not expected.
        compare.rows.push_back(
            {CountText(n), variant.label, Spread(cat.elapsed_s, cat.median_s, 4),
             Spread(c.elapsed_s, c.median_s, 4), RatioSpread(c, cat),
             Spread(t.elapsed_s, t.median_s, 4), RatioSpread(t, cat), Fixed(c.Cpu(), 4),
             Fixed(c.Value("op_elapsed_s") / static_cast<double>(2 * n) * 1e9, 0),
             Fixed(c.max_rss_mb, 1) + " / " + Fixed(t.max_rss_mb, 1),
             variant.sorted ? (agree ? "yes" : "NO") : "-", Ratio(c.elapsed_s, tools.sort_comm_s),
             Fixed(LoadAverage(), 2)});
        if (variant.sorted) {
          if (n >= kWorkSizedRecords) {
            figures_.compare_vs_cat =
                std::max(figures_.compare_vs_cat, c.elapsed_s / cat.elapsed_s);
            figures_.tool_compare_vs_cat =
                std::max(figures_.tool_compare_vs_cat, t.elapsed_s / cat.elapsed_s);
          }
          // Taken at every size, unlike the ratios to cat, as this target has no lower limit. The
          // tools' time leaves out the extraction of the names.
          figures_.compare_vs_tools =
              std::max(figures_.compare_vs_tools, c.elapsed_s / tools.sort_comm_s);
          // A single disagreement sticks, as nothing sets this back to true.
          figures_.lists_agree = figures_.lists_agree && agree;
        }
        // Memory is taken from the out-of-order variant as well, so the flatness target covers the
        // two passes too. The tool's peaks are kept apart because it has a target line of its own.
        figures_.peak_rss_mb = std::max(figures_.peak_rss_mb, c.max_rss_mb);
        figures_.min_rss_mb = std::min(figures_.min_rss_mb, c.max_rss_mb);
        figures_.tool_peak_rss_mb = std::max(figures_.tool_peak_rss_mb, t.max_rss_mb);
        figures_.tool_min_rss_mb = std::min(figures_.tool_min_rss_mb, t.max_rss_mb);
      }
    }
    // The blank line ends the note's paragraph, so that the anchor lines start a Markdown list.
    compare.note += "\n\n" + anchors;
    tables_.push_back(stats);
    tables_.push_back(compare);
  }

  // The same result as the comparison, reached with shell tools. Extraction is timed apart, since
  // the target sets the comparison against sort and comm alone.
  struct ToolChain {
    double extract_s = 0, sort_comm_s = 0;
    long long only_home = -1, only_visitor = -1;
  };

  ToolChain RunToolChain(const fs::path& home, const fs::path& visitor, const std::string& tag) {
    const fs::path dir = o_.work_dir / "names";
    fs::create_directories(dir);
    const fs::path h = dir / (tag + ".home"), v = dir / (tag + ".visitor");
    // Setting $/ to \88 makes perl read fixed records of 88 bytes instead of lines. substr takes
    // 12 bytes from offset 1, so byte 0 of a record is left out and bytes 1 to 12 are the name.
    // The single quotes keep the shell from expanding $/ and $_.
    const std::string extract = "perl -e '$/=\\88; while(<STDIN>){print substr($_,1,12),\"\\n\"}'";
    ToolChain tools;
    // The && lets a failure of the first extraction reach the exit status, where a semicolon would
    // hide it behind the second. The name files stay in the folder for the sort below.
    tools.extract_s = Best(o_.repeats, [&] {
                        return RunShell(extract + " < " + Quote(home) + " > " + Quote(h) + " && " +
                                        extract + " < " + Quote(visitor) + " > " + Quote(v));
                      }).elapsed_s;
    // LC_ALL=C gives sort and comm the same byte order. Another locale could order names
    // differently from the catalogues, and NamesAre compares the order too. comm -23 leaves the
    // lines found only in the first file, comm -13 those found only in the second.
    const std::string sort_comm =
        "export LC_ALL=C; sort " + Quote(h) + " > " + Quote(h) + ".sorted && sort " + Quote(v) +
        " > " + Quote(v) + ".sorted && comm -23 " + Quote(h) + ".sorted " + Quote(v) +
        ".sorted > " + Quote(dir / "only_home") + " && comm -13 " + Quote(h) + ".sorted " +
        Quote(v) + ".sorted > " + Quote(dir / "only_visitor");
    tools.sort_comm_s = Best(o_.repeats, [&] { return RunShell(sort_comm); }).elapsed_s;
    tools.only_home = LineCount(dir / "only_home");
    tools.only_visitor = LineCount(dir / "only_visitor");
    return tools;
  }

  // Measures the comparison where the one walk does not carry it: shuffled pairs, then sorted
  // pairs without a common name that are given to the two passes directly. The sizes are fixed
  // here and do not follow the options, so both tables appear even when Run has skipped all its
  // sizes.
  void UnsortedTables() {
    Table shuffled{"Comparison of two unsorted catalogues (records shuffled)",
                   {"Records each", "cat of both (s)", "comparison (s), best / median", "vs cat",
                    "growth vs the size before", "peak RSS (MB)", "VISITOR.SWP", "HOME.SWP"},
                   {},
                   "Out of order, a lookup walks from the last match until a greater name, so "
                   "the lists hold more than the names the other side lacks (never fewer). "
                   "10% of the names are really missing on each side."};
    // 0 means that no size has been measured yet, and the growth cell then shows a dash. The sizes
    // rise tenfold, so a linear cost shows as a growth of about 10x and a quadratic one as about
    // 100x.
    double previous = 0;
    for (long long n : {1'000LL, 10'000LL, 100'000LL}) {
      std::fflush(stdout);
      std::fprintf(stderr, "%s records: unsorted comparison\n", CountText(n).c_str());
      const CataloguePair pair = ShuffledPair(o_.data_dir, n);
      const ChildResult cat = Cat({o_.data_dir / pair.home, o_.data_dir / pair.visitor});
      const ChildResult c =
          Workload("compare", {"compare", o_.data_dir.string(), pair.home, pair.visitor});
      if (Failed(c)) {
        shuffled.rows.push_back({CountText(n), Fixed(cat.elapsed_s, 4), FailureText(c)});
        continue;
      }
      shuffled.rows.push_back(
          {CountText(n), Fixed(cat.elapsed_s, 4), Spread(c.elapsed_s, c.median_s, 4),
           Ratio(c.elapsed_s, cat.elapsed_s), previous > 0 ? Ratio(c.elapsed_s, previous) : "-",
           Fixed(c.max_rss_mb, 1), c.Text("visitor_swp"), c.Text("home_swp")});
      previous = c.elapsed_s;
    }
    tables_.push_back(shuffled);

    Table disjoint{
        "The two passes' worst case: sorted catalogues that share no name",
        {"Records each", "comparison (s), best / median", "growth vs the size before",
         "ns an outer record", "inner reads the walk as stated would make (first pass)",
         "peak RSS (MB)"},
        {},
        "Every home name sorts after every visitor name, so no lookup finds its name and the "
        "last match stays at record 1: walked literally, every lookup of the first pass reads "
        "the whole visitor catalogue again (n x n reads, 10^12 at 10^6 records). A lookup "
        "whose name is not smaller than the one before resumes where that one stopped (the "
        "records in between are smaller than both names, so the outcome is the same), and the "
        "growth is linear. Measured with the two passes alone (the one walk compares such a "
        "pair as any sorted pair); they run where a catalogue is out of order."};
    // Back to 0, so that the first row of this table is not set against the last shuffled size.
    previous = 0;
    for (long long n : {1'000LL, 10'000LL, 100'000LL, 1'000'000LL}) {
      std::fflush(stdout);
      std::fprintf(stderr, "%s records: worst-case comparison\n", CountText(n).c_str());
      const CataloguePair pair = DisjointPair(o_.data_dir, n);
      // Asks the child for compare-passes, not compare: the pairs are sorted, so the plain
      // operation would take the one walk and never reach the case this table is about.
      const ChildResult c =
          Workload("compare", {"compare-passes", o_.data_dir.string(), pair.home, pair.visitor});
      if (Failed(c)) {
        disjoint.rows.push_back({CountText(n), FailureText(c)});
        continue;
      }
      // Worked out, not measured: n x (n + 1), which is 1,001,000 for 10^3 records.
      const double literal_reads = static_cast<double>(n) * static_cast<double>(n + 1);
      disjoint.rows.push_back({CountText(n), Spread(c.elapsed_s, c.median_s, 4),
                               previous > 0 ? Ratio(c.elapsed_s, previous) : "-",
                               Fixed(c.Value("op_elapsed_s") / static_cast<double>(2 * n) * 1e9, 0),
                               Fixed(literal_reads, 0), Fixed(c.max_rss_mb, 1)});
      previous = c.elapsed_s;
    }
    tables_.push_back(disjoint);
  }

  // Runs a child that repeats four keys and reports a mean, a maximum and a count for each. Best
  // keeps whole runs, so the key times shown are those of the shortest run, not the smallest over
  // the repeats.
  void BrowserTable(long long n) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s records: browser\n", CountText(n).c_str());
    const CataloguePair pair = SortedPair(o_.data_dir, n);
    // Goes both to the child and into the note, so the two cannot drift apart.
    constexpr int kCycles = 200;
    const ChildResult b =
        Workload("browse", {"browse", o_.data_dir.string(), pair.home, std::to_string(kCycles)});
    Table browser{"Browsing a catalogue of " + CountText(n) + " records",
                  {"Key", "mean CPU per key (ms)", "largest (ms)", "keys"},
                  {},
                  "CPU time of the process between two keys (the redraw of nine rows read "
                  "through the read-ahead window), End, Page Up, Page Down, Home repeated " +
                      std::to_string(kCycles) + " times. Peak RSS of the browse: " +
                      Fixed(b.max_rss_mb, 1) + " MB. Target: under 1 ms a key."};
    if (Failed(b)) {
      browser.rows.push_back({FailureText(b)});
    } else {
      for (const auto& [label, key] : {std::pair{"End", "end"}, std::pair{"Page Up", "pgup"},
                                       std::pair{"Page Down", "pgdn"}, std::pair{"Home", "home"}}) {
        // A string, so that the suffixes can be added: "pgup" gives pgup_mean_ms, pgup_max_ms and
        // pgup_count, which must match the names the child reports.
        const std::string k = key;
        browser.rows.push_back({label, Fixed(b.Value(k + "_mean_ms"), 4),
                                Fixed(b.Value(k + "_max_ms"), 4), b.Text(k + "_count")});
        // The target is judged by the slowest single key press, not by a mean, which could hide
        // one slow redraw.
        figures_.browser_key_ms = std::max(figures_.browser_key_ms, b.Value(k + "_max_ms"));
      }
      // Raises only the peak. The minimum comes from the statistics and the comparisons, so the
      // flatness target also sets the browser against those.
      figures_.peak_rss_mb = std::max(figures_.peak_rss_mb, b.max_rss_mb);
    }
    tables_.push_back(browser);
  }

  // Makes a swap list from the home catalogue and prints it in a child whose working directory
  // holds that list. Workload is not used, as it clears the swap lists before each run, and here
  // the list is the input.
  void PrintTable() {
    constexpr long long kRecords = 100'000;
    std::fprintf(stderr, "printing %s records\n", CountText(kRecords).c_str());
    const CataloguePair pair = SortedPair(o_.data_dir, kRecords);
    const fs::path cwd = o_.work_dir / "print";
    fs::create_directories(cwd);
    WriteSwapListFrom(o_.data_dir / pair.home, cwd / "HOME.SWP", kRecords);
    const fs::path out = cwd / "printout.txt";
    const ChildResult cat = Cat({cwd / "HOME.SWP"});
    const ChildResult p = Best(o_.repeats, [&] {
      fs::remove(out);  // a file printer appends
      return RunChild({o_.self.string(), "child", "print", out.string()}, true, cwd);
    });
    Table print{"Printing a swap list of " + CountText(kRecords) + " records to a file",
                {"Records", "cat of the list (s)", "printing (s), best / median", "CPU (s)",
                 "vs cat", "bytes printed", "peak RSS (MB)"},
                {},
                "The real printout (headings, footers, the Esc check once per record) to a file "
                "printer from MakePrinter."};
    if (Failed(p)) {
      print.rows.push_back({CountText(kRecords), Fixed(cat.elapsed_s, 4), FailureText(p)});
    } else {
      print.rows.push_back({CountText(kRecords), Fixed(cat.elapsed_s, 4),
                            Spread(p.elapsed_s, p.median_s, 4), Fixed(p.Cpu(), 4),
                            Ratio(p.elapsed_s, cat.elapsed_s), p.Text("printed_bytes"),
                            Fixed(p.max_rss_mb, 1)});
      figures_.peak_rss_mb = std::max(figures_.peak_rss_mb, p.max_rss_mb);
    }
    tables_.push_back(print);
  }

  // Measures the real tradepal while idle in two places, then the comparison of 10^6 records
  // through a pseudo-terminal against the same one headless. Without the program it leaves a line
  // in skipped_ and returns.
  void TerminalTables(const std::vector<long long>& sizes) {
    if (o_.tradepal.empty() || !fs::exists(o_.tradepal)) {
      skipped_ += "- The runs in a pseudo-terminal were skipped: no tradepal program.\n";
      return;
    }
    // With no size left, a pair of 10^4 records still gives the browser something to show.
    const long long browse_n = sizes.empty() ? 10'000 : sizes.back();
    const CataloguePair browse_pair = SortedPair(o_.data_dir, browse_n);
    Table idle{
        "CPU while idle (the real tradepal in a pseudo-terminal)",
        {"Where", "seconds idle", "CPU (s)", "share of a core", "CPU before, to get there (s)"},
        {},
        "CPU time from the program's CPU-time clock (nanoseconds); the last column shows "
        "that clock at work before the idle span. Target: below 1% of a core."};
    for (const bool in_browser : {false, true}) {
      std::fprintf(stderr, "idle in the %s\n", in_browser ? "browser" : "main menu");
      const IdleFigures f = MeasureIdle(o_.tradepal, o_.work_dir / "idle", o_.data_dir,
                                        browse_pair.home, in_browser, o_.idle_seconds);
      const std::string where =
          in_browser ? "browser (" + CountText(browse_n) + " records)" : "main menu";
      if (!f.ok) {
        idle.rows.push_back({where, "failed (" + f.note + ")"});
        continue;
      }
      // 0.003 s of CPU over 30 s idle is 0.003 / 30 x 100 = 0.010%. The figure kept for the target
      // is the plain fraction, 0.0001, which Targets compares with 0.01.
      idle.rows.push_back({where, Fixed(f.seconds, 1), Fixed(f.cpu_s, 6),
                           Fixed(f.cpu_s / f.seconds * 100, 3) + "%", Fixed(f.cpu_before_s, 4)});
      figures_.idle_share = std::max(figures_.idle_share, f.cpu_s / f.seconds);
    }
    tables_.push_back(idle);

    const long long n = 1'000'000;
    // The idle table is already stored at this point. The rest needs 10^6 among the measured
    // sizes, because it uses the compare folder that ScaleTables has made by then.
    if (std::find(sizes.begin(), sizes.end(), n) == sizes.end()) return;
    std::fprintf(stderr, "comparison of %s records through the terminal\n", CountText(n).c_str());
    const CataloguePair pair = SortedPair(o_.data_dir, n);
    Table terminal{"Comparison of " + CountText(n) + " records through the terminal backend",
                   {"Run", "elapsed (s)", "CPU (s)", "vs headless", "bytes to the terminal",
                    "frames", "peak RSS (MB)"},
                   {},
                   "The terminal backend writes into a pseudo-terminal whose other end is read "
                   "and discarded; times are those of the operation alone (best of the "
                   "runs, headless and terminal alternating), bytes those of the whole run (with "
                   "the first and last screens). Target: at most 1.2x the headless "
                   "time, a few hundred frames "
                   "at most."};
    // Both figures are the operation alone, timed inside its process; the headless and the
    // terminal runs alternate, so that both see the machine in the same state.
    ChildResult headless;
    TerminalCompareFigures t;
    for (int i = 0; i < o_.repeats; ++i) {
      RemoveSwapLists(o_.work_dir / "compare");
      // Not run through Best, which would finish all the headless runs before the first terminal
      // run and would choose by the time of the whole process; here the time of the operation
      // decides.
      const ChildResult h = RunChild(
          {o_.self.string(), "child", "compare", o_.data_dir.string(), pair.home, pair.visitor},
          true, o_.work_dir / "compare");
      if (!Failed(h) && (i == 0 || h.Value("op_elapsed_s") < headless.Value("op_elapsed_s"))) {
        headless = h;
      }
      const TerminalCompareFigures run = CompareThroughTerminal(o_, pair.home, pair.visitor);
      if (!run.ok) {
        // A failure replaces the best run so far and ends the loop, so the table reports it rather
        // than times from the runs before.
        t = run;
        break;
      }
      if (i == 0 || run.elapsed_s < t.elapsed_s) t = run;
    }
    const double headless_s = headless.Value("op_elapsed_s");
    // The headless run is the base, so its ratio is written as a fixed 1.00x, and it has no bytes
    // or frames to show.
    terminal.rows.push_back({"headless", Fixed(headless_s, 4), Fixed(headless.Value("op_cpu_s"), 4),
                             "1.00x", "-", "-", Fixed(headless.max_rss_mb, 1)});
    if (!t.ok) {
      terminal.rows.push_back({"terminal", "failed (" + t.note + ")"});
    } else {
      terminal.rows.push_back({"terminal", Fixed(t.elapsed_s, 4), Fixed(t.cpu_s, 4),
                               Ratio(t.elapsed_s, headless_s), std::to_string(t.bytes),
                               std::to_string(t.frames), Fixed(t.max_rss_mb, 1)});
      // Plain assignments rather than a running maximum, as a single size is measured here.
      figures_.terminal_vs_headless = t.elapsed_s / headless_s;
      figures_.terminal_frames = t.frames;
    }
    tables_.push_back(terminal);
  }

  // The statistics and the sorted comparison in the real tradepal through a pseudo-terminal,
  // against cat of the same files run between them.
  void ProgramTable(const std::vector<long long>& sizes) {
    // Returns without a note, since TerminalTables has by then recorded the missing program in
    // skipped_.
    if (o_.tradepal.empty() || !fs::exists(o_.tradepal)) return;
    Table table{"Statistics and sorted comparison in the real tradepal, through a pseudo-terminal",
                {"Records", "workload", "cat (s)", "in tradepal (s)", "vs cat", "load before",
                 "load after"},
                {},
                "The real tradepal program on the slave side of an 80 x 25 pseudo-terminal "
                "(TERM=xterm-256color), keys written to it and its screen read and discarded: "
                "each run is timed from the key that starts it (statistics of the home "
                "catalogue, Compare Collections) to its final prompt on the screen; cat reads "
                "the same files (one catalogue, both) between the runs. Times and ratios are the "
                "best / the median of " +
                    std::to_string(o_.repeats) +
                    " runs; the loads are 1-minute load averages. The comparison runs on the "
                    "sorted pair as written in small pieces and as copied in large writes (see "
                    "the comparison's table). Targets: statistics within 1.3x of cat, the "
                    "comparison within 2.0x."};
    for (long long n : sizes) {
      // The program is timed from a key press in a process that already runs, while cat pays for
      // its own start, so a small size would say little about the work.
      if (n < kWorkSizedRecords) continue;
      const CataloguePair small = SortedPair(o_.data_dir, n);
      const CataloguePair large = LargeWritePair(o_.data_dir, n);
      const struct {
        ProgramWorkload w;
        // Refers to small or large above, which last as long as this round of the loop.
        const CataloguePair& pair;
        const char* what;
      } runs[] = {{ProgramWorkload::kStatistics, small, "statistics"},
                  {ProgramWorkload::kComparison, small, "sorted comparison, small pieces"},
                  {ProgramWorkload::kComparison, large, "sorted comparison, large writes"}};
      for (const auto& run : runs) {
        const ProgramWorkload w = run.w;
        const CataloguePair& pair = run.pair;
        const bool stats = w == ProgramWorkload::kStatistics;
        std::fflush(stdout);
        std::fprintf(stderr, "%s records: %s in tradepal\n", CountText(n).c_str(), run.what);
        // One call gives both the program's times and those of cat, as the two take turns inside
        // it.
        const ProgramTimings t = TimeInProgram(o_, pair.home, pair.visitor, w);
        const std::string what = run.what;
        if (!t.ok) {
          table.rows.push_back({CountText(n), what, "failed (" + t.note + ")"});
          continue;
        }
        const double best = Smallest(t.run_s), cat = Smallest(t.cat_s);
        table.rows.push_back({CountText(n), what, Spread(cat, Median(t.cat_s), 4),
                              Spread(best, Median(t.run_s), 4),
                              Ratio(best, cat) + " / " + Ratio(Median(t.run_s), Median(t.cat_s)),
                              Fixed(t.load_before, 2), Fixed(t.load_after, 2)});
        // Chooses the figure by workload, so the two layouts of the comparison share one worst
        // value.
        double& worst = stats ? figures_.stats_program_vs_cat : figures_.compare_program_vs_cat;
        worst = std::max(worst, best / cat);
      }
    }
    tables_.push_back(table);
  }

  // Turns the figures into one Markdown row for each target. A limit stands both in the words of
  // its row and in its test, and often in a table's note as well, so a change has to be made in
  // all of them.
  std::string Targets() const {
    const Figures& f = figures_;
    // Whether the target is met is passed in, not read from the text, as the figure shown is
    // rounded: 1.204 appears as 1.20x and still misses a limit of 1.2.
    auto line = [](const std::string& target, const std::string& figure, bool met) {
      return "| " + target + " | " + figure + " | " + (met ? "met" : "**missed**") + " |\n";
    };
    std::string out =
        "### Targets\n\nEach figure is the worst over the sizes of the best runs (the medians "
        "stand beside them in the tables).\n\n| Target | Worst figure measured | |\n"
        "|---|--:|---|\n";
    out += line("statistics within 1.2x of cat, headless (10^6 records and more)",
                Fixed(f.stats_vs_cat, 2) + "x", f.stats_vs_cat <= 1.2);
    out += line("statistics within 1.3x of cat in tradepal through a terminal (10^6 and more)",
                Fixed(f.stats_program_vs_cat, 2) + "x", f.stats_program_vs_cat <= 1.3);
    out += line("sorted comparison within 2.0x of cat of both files, headless (10^6 and more)",
                Fixed(f.compare_vs_cat, 2) + "x", f.compare_vs_cat <= 2.0);
    out += line(
        "sorted comparison within 2.0x of cat in tradepal through a terminal (10^6 and "
        "more)",
        Fixed(f.compare_program_vs_cat, 2) + "x", f.compare_program_vs_cat <= 2.0);
    out +=
        line("sorted comparison within 2.0x of cat in tradepal-catalogue compare (10^6 and more)",
             Fixed(f.tool_compare_vs_cat, 2) + "x", f.tool_compare_vs_cat <= 2.0);
    out += line("sorted comparison faster than sort + comm", Fixed(f.compare_vs_tools, 2) + "x",
                f.compare_vs_tools < 1);
    out += line("swap lists equal to comm's output", f.lists_agree ? "all sizes" : "differ",
                f.lists_agree);
    // Both halves must hold: peaks from 5.0 to 6.5 MB are 1.5 MB apart and meet the target, while
    // 5.0 to 7.5 MB miss it though far below 16 MB.
    out += line("peak RSS below 16 MB and flat",
                Fixed(f.min_rss_mb, 1) + " to " + Fixed(f.peak_rss_mb, 1) + " MB",
                f.peak_rss_mb < 16 && f.peak_rss_mb - f.min_rss_mb < 2);
    out += line("tradepal-catalogue compare: peak RSS below 16 MB and flat",
                Fixed(f.tool_min_rss_mb, 1) + " to " + Fixed(f.tool_peak_rss_mb, 1) + " MB",
                f.tool_peak_rss_mb < 16 && f.tool_peak_rss_mb - f.tool_min_rss_mb < 2);
    const FindFigures& find = find_figures_;
    // A ratio of 0 counts as missed, as no real pair of times gives it.
    out += line("tradepal-catalogue find matching nothing within 1.3x of cat (10^6 and more)",
                Fixed(find.find_none_vs_cat, 2) + "x",
                find.find_none_vs_cat > 0 && find.find_none_vs_cat <= 1.3);
    out += line("tradepal-catalogue dump to a pipe within 4x of cat (10^6 and more)",
                Fixed(find.dump_pipe_vs_cat, 2) + "x",
                find.dump_pipe_vs_cat > 0 && find.dump_pipe_vs_cat <= 4.0);
    out += line("tradepal-catalogue find and dump: peak RSS below 16 MB and flat",
                Fixed(find.min_rss_mb, 1) + " to " + Fixed(find.peak_rss_mb, 1) + " MB",
                find.peak_rss_mb < 16 && find.peak_rss_mb - find.min_rss_mb < 2);
    out += line("browser key under 1 ms CPU", Fixed(f.browser_key_ms, 4) + " ms",
                f.browser_key_ms < 1);
    out += line("idle below 1% of a core", Fixed(f.idle_share * 100, 3) + "%", f.idle_share < 0.01);
    out += line("10^6 comparison through the terminal at most 1.2x headless",
                Fixed(f.terminal_vs_headless, 2) + "x", f.terminal_vs_headless <= 1.2);
    // A few hundred is taken as at most 500. The count is that of the quickest terminal run, not
    // the highest of them.
    out += line("a few hundred frames at most", std::to_string(f.terminal_frames),
                f.terminal_frames <= 500);
    // The blank line closes the table, so that the text Write puts after it is not taken for
    // another row.
    return out + "\n";
  }

  // Puts together the machine, what was skipped, the targets, how to read them and then the
  // tables. The report goes to standard output in any case and also to the output file when one is
  // named. Returns 0, or 1 when that file could not be written.
  int Write(const std::string& machine) {
    // The load average is read while this text is built, so it is that of the end of the run. Its
    // list line follows straight after machine, which therefore has to end with a newline.
    std::string text =
        "# Performance\n\nMeasured by `bash bench/run.sh` (the release build of "
        "`bench/perf`). Every workload runs the real operation in a child process "
        "of its own, headless (the real Screen, scripted keys, real files), so "
        "its time, CPU and peak resident memory (wait4's ru_maxrss) are its own. "
        "The statistics and the comparison also run in the real tradepal through a "
        "pseudo-terminal. The anchors run in the same session on the same files. Times "
        "are the best of " +
        std::to_string(o_.repeats) +
        " runs, and where shown the median beside it: on a machine shared with other work, "
        "single runs vary by up to two times, and the load average beside the figures says "
        "how busy the machine was.\n\n## Machine\n\n" +
        machine + "- Load average when the run ended (1 minute): " + Fixed(LoadAverage(), 2) +
        "\n\n";
    // The skipped lines end in newlines of their own; the one added here makes the blank line
    // before the next heading.
    if (!skipped_.empty()) text += skipped_ + "\n";
    text += "## Results\n\n" + Targets() + kReading;
    for (const Table& table : tables_) text += ToMarkdown(table);
    std::fputs(("\n" + text).c_str(), stdout);
    // Without an output name, the report on standard output is the whole result and counts as
    // success.
    if (o_.output.empty()) return 0;
    std::ofstream out(o_.output, std::ios::binary | std::ios::trunc);
    out << text;
    // The flush pushes the buffered text out, so that a full disk shows here and does not pass
    // unseen in the destructor. A file that could not be opened is caught as well, as the stream
    // has stayed failed since.
    if (!out.flush()) {
      std::fprintf(stderr, "cannot write %s\n", o_.output.c_str());
      return 1;
    }
    std::fprintf(stderr, "written to %s\n", o_.output.c_str());
    return 0;
  }

  // The worst values so far. Maxima start at 0 and minima at 1e9, so the first measurement
  // replaces them; a new figure needs a start that loses against a real value in the same way.
  struct Figures {
    double stats_vs_cat = 0, compare_vs_cat = 0, tool_compare_vs_cat = 0, compare_vs_tools = 0;
    double peak_rss_mb = 0, min_rss_mb = 1e9, browser_key_ms = 0, idle_share = 0;
    double tool_peak_rss_mb = 0, tool_min_rss_mb = 1e9;
    double terminal_vs_headless = 0;
    double stats_program_vs_cat = 0, compare_program_vs_cat = 0;
    long long terminal_frames = 0;
    bool lists_agree = true;
  };

  // A reference, not a copy: the options must live until Run returns.
  const Options& o_;
  std::vector<Table> tables_;
  std::string skipped_;
  Figures figures_;
  FindFigures find_figures_;
};

}  // namespace

// The object lasts for this one expression, so each call starts with empty tables and fresh
// figures. The result can serve as an exit status.
int RunBenchmark(const Options& options) {
  return Benchmark(options).Run();
}

}  // namespace tp::bench
