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
#include "Machine.h"
#include "MediaRuns.h"
#include "Report.h"
#include "TerminalRuns.h"
#include "ToolRuns.h"

namespace tp::bench {
namespace {

namespace fs = std::filesystem;

// Roughly the bytes one size needs on disk: two catalogues, the extracted and sorted names,
// two swap lists.
double BytesNeeded(long long records) {
  return static_cast<double>(records) * (2 * 88 + 4 * 13 + 2 * 57);
}

double FreeBytes(const fs::path& dir) {
  struct statvfs st {};
  if (::statvfs(dir.c_str(), &st) != 0) return 0;
  return static_cast<double>(st.f_bavail) * static_cast<double>(st.f_frsize);
}

bool Failed(const ChildResult& r) {
  return r.exit_status != 0 || r.values.count("error") != 0;
}

std::string FailureText(const ChildResult& r) {
  const auto error = r.values.find("error");
  return "failed (" +
         (error != r.values.end() ? error->second : "exit " + std::to_string(r.exit_status)) + ")";
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 != 0 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

double Smallest(const std::vector<double>& values) {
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
    if (Failed(r)) {
      std::fprintf(stderr, "a run failed: %s\n%s", FailureText(r).c_str(), r.output.c_str());
      return r;
    }
    rss = std::max(rss, r.max_rss_mb);
    times.push_back(r.elapsed_s);
    if (i == 0 || r.elapsed_s < best.elapsed_s) best = r;
  }
  best.max_rss_mb = rss;
  best.median_s = Median(times);
  return best;
}

// "best / median" of a time, and of a ratio of two times.
std::string Spread(double best, double median, int decimals) {
  return Fixed(best, decimals) + " / " + Fixed(median, decimals);
}
std::string RatioSpread(const ChildResult& r, const ChildResult& base) {
  return Ratio(r.elapsed_s, base.elapsed_s) + " / " + Ratio(r.median_s, base.median_s);
}

// Whether the names of a swap list, one a line, are exactly the lines of a file.
bool NamesAre(const fs::path& swap_list, const fs::path& lines) {
  std::ifstream list(swap_list, std::ios::binary);
  std::string names;
  char record[57];
  while (list.read(record, sizeof record)) names.append(record, 12).push_back('\n');
  std::ifstream expected(lines, std::ios::binary);
  const std::string want((std::istreambuf_iterator<char>(expected)),
                         std::istreambuf_iterator<char>());
  return list.gcount() == 0 && names == want;
}

long long LineCount(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return static_cast<long long>(
      std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
}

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
    "for cat, and 10% in the loop.\n"
    "- Sorted comparison: the two passes each read both catalogues (the outer once, the inner "
    "about once), so the reads alone are twice cat of both files before any name is "
    "compared; beating that floor would need reads that copy less than cat does (mapping the "
    "files into memory), which we do not do: a catalogue cut short while mapped would end the "
    "program, where a read just comes up short. The count on row 16 is written when it can be "
    "seen, as the statistics' lines are; a lookup resumes after what the one before decided "
    "(its match included), and a name repeated ends as it did. At 10^7 records the profile "
    "(perf, both passes) shows the kernel's copy into the windows at 41% of the time, its "
    "page-cache lookups at 14%, the writes of the swap lists at 7%, the walk at 22% (about "
    "70 instructions an outer record by callgrind, two name comparisons: with the name before "
    "and with the inner record) and the building of swap records at 5%. A bare merge of the "
    "two catalogues in C through the same windows, twice, without swap lists, takes 2.2x to "
    "2.4x cat on this machine: the target of 2.5x leaves a tenth of cat for the rest. The "
    "benchmark deletes the swap lists between its runs, as leaving the program does; a "
    "comparison that finds them deletes them first (2% of its time at 10^7 records).\n"
    "- The walk's worst case (sorted catalogues that share no name) was quadratic as stated: "
    "10^4 records each took 0.61 s, 10^6 would have taken over an hour. It is linear now "
    "(see its table); shuffled catalogues still cost what their walk costs.\n"
    "- Printing has no target; it writes one line at a time to the printer (about 114,000 "
    "writes for 10^5 records), as a line printer is driven.\n\n";

class Benchmark {
 public:
  explicit Benchmark(const Options& options) : o_(options) {}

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
      if (!present && FreeBytes(o_.data_dir) < 1.5 * BytesNeeded(n) + 1e9) {
        skipped_ += "- " + CountText(n) + " records skipped: not enough free disk space.\n";
        continue;
      }
      sizes.push_back(n);
    }
    std::fprintf(stderr, "preparing catalogues\n");
    for (long long n : sizes) SortedPair(o_.data_dir, n);

    ScaleTables(sizes);
    UnsortedTables();
    if (!sizes.empty()) BrowserTable(sizes.back());
    PrintTable();
    TerminalTables(sizes);
    ProgramTable(sizes);
    for (Table& table : ToolTables(o_, sizes)) tables_.push_back(std::move(table));
    tables_.push_back(MediaTable(o_));
    return Write(machine);
  }

 private:
  ChildResult Workload(const std::string& folder, std::vector<std::string> args) {
    const fs::path cwd = o_.work_dir / folder;
    fs::create_directories(cwd);
    args.insert(args.begin(), {o_.self.string(), "child"});
    return Best(o_.repeats, [&] {
      RemoveSwapLists(cwd);
      return RunChild(args, true, cwd);
    });
  }

  ChildResult Cat(const std::vector<fs::path>& files) {
    std::vector<std::string> args{"cat"};
    for (const fs::path& f : files) args.push_back(f.string());
    return Best(o_.repeats, [&] { return RunChild(args, false); });
  }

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
    Table compare{
        "Comparison of two sorted catalogues sharing 90% of their names",
        {"Records each", "cat of both (s)", "extract names (s)", "sort + comm (s)",
         "comparison (s)", "CPU (s)", "vs cat", "vs sort + comm", "ns an outer record",
         "peak RSS (MB)", "lists = comm", "load"},
        {},
        "The comparison is the whole program operation (both passes, the real Screen). "
        "Times and ratios to cat are the best / the median of the runs. sort + comm is "
        "`LC_ALL=C sort` of both name lists and `comm -23`, `comm -13` over names already "
        "extracted (extraction shown apart, with perl); lists = comm when the names of both "
        "swap lists are, in order, byte for byte the lines comm gives. Targets: within 2.5x of "
        "cat of both files; faster than sort + comm at every size."};
    for (long long n : sizes) {
      const CataloguePair pair = SortedPair(o_.data_dir, n);
      const fs::path home = o_.data_dir / pair.home, visitor = o_.data_dir / pair.visitor;
      std::fflush(stdout);
      std::fprintf(stderr, "%s records: anchors\n", CountText(n).c_str());
      Cat({home, visitor});  // into the page cache
      const ChildResult cat_one = Cat({home});
      const ChildResult cat_both = Cat({home, visitor});
      const ToolChain tools = RunToolChain(home, visitor, SizeTag(n));

      std::fflush(stdout);
      std::fprintf(stderr, "%s records: statistics\n", CountText(n).c_str());
      const ChildResult s = Workload("stats", {"stats", o_.data_dir.string(), pair.home});
      if (Failed(s)) {
        stats.rows.push_back({CountText(n), Fixed(cat_one.elapsed_s, 4), FailureText(s)});
      } else {
        stats.rows.push_back({CountText(n), Spread(cat_one.elapsed_s, cat_one.median_s, 4),
                              Spread(s.elapsed_s, s.median_s, 4), Fixed(s.Value("op_elapsed_s"), 4),
                              Fixed(s.Cpu(), 4), RatioSpread(s, cat_one),
                              Fixed(s.Value("op_elapsed_s") / static_cast<double>(n) * 1e9, 0),
                              Fixed(s.max_rss_mb, 1), Fixed(LoadAverage(), 2)});
        if (n >= kWorkSizedRecords) {
          figures_.stats_vs_cat = std::max(figures_.stats_vs_cat, s.elapsed_s / cat_one.elapsed_s);
        }
        figures_.peak_rss_mb = std::max(figures_.peak_rss_mb, s.max_rss_mb);
        figures_.min_rss_mb = std::min(figures_.min_rss_mb, s.max_rss_mb);
      }

      std::fflush(stdout);
      std::fprintf(stderr, "%s records: comparison\n", CountText(n).c_str());
      const ChildResult c =
          Workload("compare", {"compare", o_.data_dir.string(), pair.home, pair.visitor});
      if (Failed(c)) {
        compare.rows.push_back({CountText(n), Fixed(cat_both.elapsed_s, 4), FailureText(c)});
        continue;
      }
      const fs::path lists = o_.work_dir / "compare", names = o_.work_dir / "names";
      const bool agree = NamesAre(lists / "VISITOR.SWP", names / "only_home") &&
                         NamesAre(lists / "HOME.SWP", names / "only_visitor");
      compare.rows.push_back({CountText(n), Spread(cat_both.elapsed_s, cat_both.median_s, 4),
                              Fixed(tools.extract_s, 3), Fixed(tools.sort_comm_s, 3),
                              Spread(c.elapsed_s, c.median_s, 4), Fixed(c.Cpu(), 4),
                              RatioSpread(c, cat_both), Ratio(c.elapsed_s, tools.sort_comm_s),
                              Fixed(c.Value("op_elapsed_s") / static_cast<double>(2 * n) * 1e9, 0),
                              Fixed(c.max_rss_mb, 1), agree ? "yes" : "NO",
                              Fixed(LoadAverage(), 2)});
      if (n >= kWorkSizedRecords) {
        figures_.compare_vs_cat =
            std::max(figures_.compare_vs_cat, c.elapsed_s / cat_both.elapsed_s);
      }
      figures_.compare_vs_tools =
          std::max(figures_.compare_vs_tools, c.elapsed_s / tools.sort_comm_s);
      figures_.peak_rss_mb = std::max(figures_.peak_rss_mb, c.max_rss_mb);
      figures_.min_rss_mb = std::min(figures_.min_rss_mb, c.max_rss_mb);
      figures_.lists_agree = figures_.lists_agree && agree;
    }
    tables_.push_back(stats);
    tables_.push_back(compare);
  }

  struct ToolChain {
    double extract_s = 0, sort_comm_s = 0;
    long long only_home = -1, only_visitor = -1;
  };

  ToolChain RunToolChain(const fs::path& home, const fs::path& visitor, const std::string& tag) {
    const fs::path dir = o_.work_dir / "names";
    fs::create_directories(dir);
    const fs::path h = dir / (tag + ".home"), v = dir / (tag + ".visitor");
    const std::string extract = "perl -e '$/=\\88; while(<STDIN>){print substr($_,1,12),\"\\n\"}'";
    ToolChain tools;
    tools.extract_s = Best(o_.repeats, [&] {
                        return RunShell(extract + " < " + Quote(home) + " > " + Quote(h) + " && " +
                                        extract + " < " + Quote(visitor) + " > " + Quote(v));
                      }).elapsed_s;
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

  void UnsortedTables() {
    Table shuffled{"Comparison of two unsorted catalogues (records shuffled)",
                   {"Records each", "cat of both (s)", "comparison (s), best / median", "vs cat",
                    "growth vs the size before", "peak RSS (MB)", "VISITOR.SWP", "HOME.SWP"},
                   {},
                   "Out of order, a lookup walks from the last match until a greater name, so "
                   "the lists hold more than the names the other side lacks (never fewer). "
                   "10% of the names are really missing on each side."};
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
        "The walk's worst case: sorted catalogues that share no name",
        {"Records each", "comparison (s), best / median", "growth vs the size before",
         "ns an outer record", "inner reads the walk as stated would make (first pass)",
         "peak RSS (MB)"},
        {},
        "Every home name sorts after every visitor name, so no lookup finds its name and the "
        "last match stays at record 1: walked literally, every lookup of the first pass reads "
        "the whole visitor catalogue again (n x n reads, 10^12 at 10^6 records). A lookup "
        "whose name is not smaller than the one before resumes where that one stopped (the "
        "records in between are smaller than both names, so the outcome is the same), and the "
        "growth is linear."};
    previous = 0;
    for (long long n : {1'000LL, 10'000LL, 100'000LL, 1'000'000LL}) {
      std::fflush(stdout);
      std::fprintf(stderr, "%s records: worst-case comparison\n", CountText(n).c_str());
      const CataloguePair pair = DisjointPair(o_.data_dir, n);
      const ChildResult c =
          Workload("compare", {"compare", o_.data_dir.string(), pair.home, pair.visitor});
      if (Failed(c)) {
        disjoint.rows.push_back({CountText(n), FailureText(c)});
        continue;
      }
      const double literal_reads = static_cast<double>(n) * static_cast<double>(n + 1);
      disjoint.rows.push_back({CountText(n), Spread(c.elapsed_s, c.median_s, 4),
                               previous > 0 ? Ratio(c.elapsed_s, previous) : "-",
                               Fixed(c.Value("op_elapsed_s") / static_cast<double>(2 * n) * 1e9, 0),
                               Fixed(literal_reads, 0), Fixed(c.max_rss_mb, 1)});
      previous = c.elapsed_s;
    }
    tables_.push_back(disjoint);
  }

  void BrowserTable(long long n) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s records: browser\n", CountText(n).c_str());
    const CataloguePair pair = SortedPair(o_.data_dir, n);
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
        const std::string k = key;
        browser.rows.push_back({label, Fixed(b.Value(k + "_mean_ms"), 4),
                                Fixed(b.Value(k + "_max_ms"), 4), b.Text(k + "_count")});
        figures_.browser_key_ms = std::max(figures_.browser_key_ms, b.Value(k + "_max_ms"));
      }
      figures_.peak_rss_mb = std::max(figures_.peak_rss_mb, b.max_rss_mb);
    }
    tables_.push_back(browser);
  }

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

  void TerminalTables(const std::vector<long long>& sizes) {
    if (o_.tradepal.empty() || !fs::exists(o_.tradepal)) {
      skipped_ += "- The runs in a pseudo-terminal were skipped: no tradepal program.\n";
      return;
    }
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
      idle.rows.push_back({where, Fixed(f.seconds, 1), Fixed(f.cpu_s, 6),
                           Fixed(f.cpu_s / f.seconds * 100, 3) + "%", Fixed(f.cpu_before_s, 4)});
      figures_.idle_share = std::max(figures_.idle_share, f.cpu_s / f.seconds);
    }
    tables_.push_back(idle);

    const long long n = 1'000'000;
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
      const ChildResult h = RunChild(
          {o_.self.string(), "child", "compare", o_.data_dir.string(), pair.home, pair.visitor},
          true, o_.work_dir / "compare");
      if (!Failed(h) && (i == 0 || h.Value("op_elapsed_s") < headless.Value("op_elapsed_s"))) {
        headless = h;
      }
      const TerminalCompareFigures run = CompareThroughTerminal(o_, pair.home, pair.visitor);
      if (!run.ok) {
        t = run;
        break;
      }
      if (i == 0 || run.elapsed_s < t.elapsed_s) t = run;
    }
    const double headless_s = headless.Value("op_elapsed_s");
    terminal.rows.push_back({"headless", Fixed(headless_s, 4), Fixed(headless.Value("op_cpu_s"), 4),
                             "1.00x", "-", "-", Fixed(headless.max_rss_mb, 1)});
    if (!t.ok) {
      terminal.rows.push_back({"terminal", "failed (" + t.note + ")"});
    } else {
      terminal.rows.push_back({"terminal", Fixed(t.elapsed_s, 4), Fixed(t.cpu_s, 4),
                               Ratio(t.elapsed_s, headless_s), std::to_string(t.bytes),
                               std::to_string(t.frames), Fixed(t.max_rss_mb, 1)});
      figures_.terminal_vs_headless = t.elapsed_s / headless_s;
      figures_.terminal_frames = t.frames;
    }
    tables_.push_back(terminal);
  }

  // The statistics and the sorted comparison in the real tradepal through a pseudo-terminal,
  // against cat of the same files run between them.
  void ProgramTable(const std::vector<long long>& sizes) {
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
                    " runs; the loads are 1-minute load averages. Targets: statistics within "
                    "1.3x of cat, the comparison within 2.5x."};
    for (long long n : sizes) {
      if (n < kWorkSizedRecords) continue;
      const CataloguePair pair = SortedPair(o_.data_dir, n);
      for (const ProgramWorkload w : {ProgramWorkload::kStatistics, ProgramWorkload::kComparison}) {
        const bool stats = w == ProgramWorkload::kStatistics;
        std::fflush(stdout);
        std::fprintf(stderr, "%s records: %s in tradepal\n", CountText(n).c_str(),
                     stats ? "statistics" : "comparison");
        const ProgramTimings t = TimeInProgram(o_, pair.home, pair.visitor, w);
        const std::string what = stats ? "statistics" : "sorted comparison";
        if (!t.ok) {
          table.rows.push_back({CountText(n), what, "failed (" + t.note + ")"});
          continue;
        }
        const double best = Smallest(t.run_s), cat = Smallest(t.cat_s);
        table.rows.push_back({CountText(n), what, Spread(cat, Median(t.cat_s), 4),
                              Spread(best, Median(t.run_s), 4),
                              Ratio(best, cat) + " / " + Ratio(Median(t.run_s), Median(t.cat_s)),
                              Fixed(t.load_before, 2), Fixed(t.load_after, 2)});
        double& worst = stats ? figures_.stats_program_vs_cat : figures_.compare_program_vs_cat;
        worst = std::max(worst, best / cat);
      }
    }
    tables_.push_back(table);
  }

  std::string Targets() const {
    const Figures& f = figures_;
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
    out += line("sorted comparison within 2.5x of cat of both files, headless (10^6 and more)",
                Fixed(f.compare_vs_cat, 2) + "x", f.compare_vs_cat <= 2.5);
    out += line(
        "sorted comparison within 2.5x of cat in tradepal through a terminal (10^6 and "
        "more)",
        Fixed(f.compare_program_vs_cat, 2) + "x", f.compare_program_vs_cat <= 2.5);
    out += line("sorted comparison faster than sort + comm", Fixed(f.compare_vs_tools, 2) + "x",
                f.compare_vs_tools < 1);
    out += line("swap lists equal to comm's output", f.lists_agree ? "all sizes" : "differ",
                f.lists_agree);
    out += line("peak RSS below 16 MB and flat",
                Fixed(f.min_rss_mb, 1) + " to " + Fixed(f.peak_rss_mb, 1) + " MB",
                f.peak_rss_mb < 16 && f.peak_rss_mb - f.min_rss_mb < 2);
    out += line("browser key under 1 ms CPU", Fixed(f.browser_key_ms, 4) + " ms",
                f.browser_key_ms < 1);
    out += line("idle below 1% of a core", Fixed(f.idle_share * 100, 3) + "%", f.idle_share < 0.01);
    out += line("10^6 comparison through the terminal at most 1.2x headless",
                Fixed(f.terminal_vs_headless, 2) + "x", f.terminal_vs_headless <= 1.2);
    out += line("a few hundred frames at most", std::to_string(f.terminal_frames),
                f.terminal_frames <= 500);
    return out + "\n";
  }

  int Write(const std::string& machine) {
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
    if (!skipped_.empty()) text += skipped_ + "\n";
    text += "## Results\n\n" + Targets() + kReading;
    for (const Table& table : tables_) text += ToMarkdown(table);
    std::fputs(("\n" + text).c_str(), stdout);
    if (o_.output.empty()) return 0;
    std::ofstream out(o_.output, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
      std::fprintf(stderr, "cannot write %s\n", o_.output.c_str());
      return 1;
    }
    std::fprintf(stderr, "written to %s\n", o_.output.c_str());
    return 0;
  }

  struct Figures {
    double stats_vs_cat = 0, compare_vs_cat = 0, compare_vs_tools = 0;
    double peak_rss_mb = 0, min_rss_mb = 1e9, browser_key_ms = 0, idle_share = 0;
    double terminal_vs_headless = 0;
    double stats_program_vs_cat = 0, compare_program_vs_cat = 0;
    long long terminal_frames = 0;
    bool lists_agree = true;
  };

  const Options& o_;
  std::vector<Table> tables_;
  std::string skipped_;
  Figures figures_;
};

}  // namespace

int RunBenchmark(const Options& options) {
  return Benchmark(options).Run();
}

}  // namespace tp::bench
