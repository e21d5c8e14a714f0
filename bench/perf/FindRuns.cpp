// SPDX-License-Identifier: MIT
#include "FindRuns.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "ChildProcess.h"
#include "DataSet.h"

namespace tp::bench {
namespace {

namespace fs = std::filesystem;

// A name no generated record holds, and a text about 1% of the generated names contain (the
// stems with a digit 1 after an E, KEEN1..., GAME1..., TELE1...).
constexpr const char* kNoMatch = "XYZZY";
constexpr const char* kOnePercent = "E1";

// The runs of one command: the best and the median of their times, the highest peak memory,
// the exit status of the last.
struct Runs {
  // Elapsed seconds in the order the runs were made; Best and Median read them, so both need at
  // least one Add first.
  std::vector<double> times;
  ChildResult last;
  double rss_mb = 0;
  // Keeps the whole result of the latest run only, while the peak memory is the maximum over all
  // runs added so far.
  void Add(const ChildResult& r) {
    times.push_back(r.elapsed_s);
    last = r;
    rss_mb = std::max(rss_mb, r.max_rss_mb);
  }
  double Best() const { return *std::min_element(times.begin(), times.end()); }
  // Sorts a copy, so times keeps its order. With 7 runs it takes index 3, the fourth fastest; with
  // an even number, such as 6, also index 3, the slower of the two middle ones.
  double Median() const {
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    return sorted[sorted.size() / 2];
  }
};

// Single quotes keep a path with spaces as one word when RunShell hands the line to /bin/sh.
std::string Quoted(const std::string& text) {
  return "'" + text + "'";
}

}  // namespace

// Adds one row for each size it measures and folds the same timings into figures, which the caller
// owns. The values figures holds on entry take part in the maxima and the minimum, so they affect
// the result.
Table FindTable(const Options& o, const std::vector<long long>& sizes, FindFigures& figures) {
  const std::string tool = TRADEPAL_CATALOGUE_BINARY;
  Table table{
      "tradepal-catalogue find and dump against cat and grep",
      {"Records", "cat (s)", "grep -c -F, no match (s)", "find, no match (s)", "vs cat",
       "find, 1% (s)", "vs cat", "matches", "grep -c -F, 1% (s)", "dump to a pipe (s)", "vs cat",
       "dump > /dev/null (s)", "ns a record, find / dump", "peak RSS, find / dump (MB)"},
      {},
      std::string("The home catalogue of the sorted pair (written in small pieces), in the page "
                  "cache. find ") +
          kNoMatch + " matches no record, find " + kOnePercent +
          " about 1% of them (its lines go to /dev/null); the greps are `LC_ALL=C grep -c -F` "
          "of the same texts over the same file, their output a pipe (to /dev/null, grep stops at "
          "the first match). dump to a pipe is `dump FILE | cat > /dev/null` through sh, the "
          "whole pipe timed; dump > /dev/null is the tool alone. Times are the "
          "best / the median of " +
          std::to_string(o.repeats) +
          " rounds, each round running every command once in turn, so that all see the machine "
          "alike. Targets: find matching nothing within 1.3x of cat; dump to a pipe within 4x "
          "of cat."};
  for (long long n : sizes) {
    // Smaller sizes get no row, leave figures alone and have no catalogue prepared here; of the
    // default sizes, 1M and 10M remain.
    if (n < 1'000'000) continue;
    std::fprintf(stderr, "%s records: tool find and dump\n", CountText(n).c_str());
    // SortedPair is called before the rounds, so preparing the catalogues is in no timing.
    const std::string file = (o.data_dir / SortedPair(o.data_dir, n).home).string();
    Runs cat, grep_none, find_none, find_some, grep_some, dump_pipe, dump_null;
    std::string matches;
    for (int i = 0; i < o.repeats; ++i) {
      cat.Add(RunChild({"cat", file}, false));
      grep_none.Add(RunChild({"env", "LC_ALL=C", "grep", "-c", "-F", kNoMatch, file}, true));
      find_none.Add(RunChild({tool, "find", kNoMatch, file}, false));
      find_some.Add(RunChild({tool, "find", kOnePercent, file}, false));
      grep_some.Add(RunChild({"env", "LC_ALL=C", "grep", "-c", "-F", kOnePercent, file}, true));
      dump_pipe.Add(RunShell(Quoted(tool) + " dump " + Quoted(file) + " | cat > /dev/null"));
      dump_null.Add(RunChild({tool, "dump", file}, false));
    }
    // One more run, outside the rounds, to get the count without adding to any timing.
    const ChildResult count = RunChild({tool, "find", "-c", kOnePercent, file}, true);
    // Takes what follows the last colon: "H1M.DTA:9876" gives "9876". With no colon, rfind returns
    // npos, npos + 1 wraps to 0 and the whole output is kept.
    matches = count.output.substr(count.output.rfind(':') + 1);
    while (!matches.empty() && matches.back() == '\n') matches.pop_back();
    // A find without a match has to exit with 1, as grep does, so 0 counts as a failure for
    // find_none.
    const bool failed = find_none.last.exit_status != 1 || find_some.last.exit_status != 0 ||
                        dump_pipe.last.exit_status != 0 || dump_null.last.exit_status != 0;
    if (failed) {
      // The short row keeps cat's time, and the continue keeps the failed size out of figures.
      table.rows.push_back({CountText(n), Fixed(cat.Best(), 4), "failed"});
      continue;
    }
    const auto both = [](const Runs& r) {
      return Fixed(r.Best(), 4) + " / " + Fixed(r.Median(), 4);
    };
    // Best is divided by best and median by median, so the two times compared may come from
    // different rounds.
    const auto ratio = [&](const Runs& r) {
      return Ratio(r.Best(), cat.Best()) + " / " + Ratio(r.Median(), cat.Median());
    };
    const double records = static_cast<double>(n);
    // The cells must follow the order of the table's headings. Nanoseconds a record come from the
    // best time: 0.05 s for 1,000,000 records is 50 ns.
    table.rows.push_back({CountText(n), both(cat), both(grep_none), both(find_none),
                          ratio(find_none), both(find_some), ratio(find_some), matches,
                          both(grep_some), both(dump_pipe), ratio(dump_pipe), both(dump_null),
                          Fixed(find_none.Best() / records * 1e9, 1) + " / " +
                              Fixed(dump_null.Best() / records * 1e9, 1),
                          Fixed(find_some.rss_mb, 1) + " / " + Fixed(dump_null.rss_mb, 1)});
    // Keeps the worst ratio over the sizes, from best times: 0.06 s against cat's 0.05 s is 1.2.
    figures.find_none_vs_cat = std::max(figures.find_none_vs_cat, find_none.Best() / cat.Best());
    figures.dump_pipe_vs_cat = std::max(figures.dump_pipe_vs_cat, dump_pipe.Best() / cat.Best());
    // The piped dump is left out, as its measured peak also covers sh and cat.
    for (const double rss : {find_none.rss_mb, find_some.rss_mb, dump_null.rss_mb}) {
      figures.peak_rss_mb = std::max(figures.peak_rss_mb, rss);
      figures.min_rss_mb = std::min(figures.min_rss_mb, rss);
    }
  }
  return table;
}

}  // namespace tp::bench
