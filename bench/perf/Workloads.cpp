// SPDX-License-Identifier: MIT
#include "Workloads.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

#include "HeadlessRig.h"
#include "Stopwatch.h"
#include "TerminalWorkload.h"
#include "catalogue/CatalogueBrowser.h"
#include "catalogue/Statistics.h"
#include "platform/PrinterDestinations.h"
#include "run/Failures.h"
#include "swap/Comparison.h"
#include "swap/SwapListPrinter.h"
#include "swap/SwapRecord.h"
#include "ui/Key.h"

namespace tp::bench {
namespace {

namespace fs = std::filesystem;

// Runs one workload inside this process and prints its figures as "key value" lines on standard
// output. RunWorkload picks the workload by the first argument. Those defined here build a
// HeadlessRig, queue in advance the keys the program code will ask for, and start the stopwatch
// only then, so the set-up is not timed. Report comes straight after the timed call, before
// results are read from the screen or from files. The current directory is the working directory,
// where the swap lists are looked for.
void Report(const Stopwatch& watch) {
  std::printf("op_elapsed_s %.6f\nop_cpu_s %.6f\n", watch.ElapsedSeconds(), watch.CpuSecondsUsed());
}

std::string Trimmed(std::string text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A file that cannot be examined gives -1, which keeps it apart from an empty list with 0 records;
// the division drops an incomplete last record.
long long SwapRecords(const fs::path& path) {
  std::error_code error;
  const auto size = fs::file_size(path, error);
  return error ? -1 : static_cast<long long>(size / swap::kSwapRecordLength);
}

// stats DATA NAME: the statistics of one catalogue.
int Statistics(const fs::path& data, const std::string& name) {
  HeadlessRig rig(fs::current_path(), data, name, name, nullptr);
  rig.keys.Add("x");  // the closing key
  Stopwatch watch;
  catalogue::CalculateStats(rig.ctx, rig.ctx.run.settings.HomeDrive, rig.ctx.run.settings.HomePath);
  Report(watch);
  // Read from the screen after the timing, so the figures come with the outcome the run displayed.
  std::printf("result %s\n", Trimmed(rig.screen.RowText(17, 16, 64)).c_str());
  return 0;
}

// compare DATA HOME VISITOR: the comparison of two catalogues; the swap lists go to the
// current directory. compare-passes: the same in the two passes alone.
int Compare(const fs::path& data, const std::string& home, const std::string& visitor,
            swap::ComparisonWay way) {
  HeadlessRig rig(fs::current_path(), data, home, visitor, nullptr);
  rig.keys.Add("x");
  Stopwatch watch;
  swap::CompareCollections(rig.ctx, way);
  Report(watch);
  // Relative names, so the caller's choice of current directory decides which lists are counted.
  std::printf("visitor_swp %lld\nhome_swp %lld\n", SwapRecords("VISITOR.SWP"),
              SwapRecords("HOME.SWP"));
  std::printf("result %s\n", Trimmed(rig.screen.RowText(16)).c_str());
  return 0;
}

// browse DATA NAME CYCLES: End, Page Up, Page Down, Home, CYCLES times, with the CPU time of
// every key taken between two keys.
int Browse(const fs::path& data, const std::string& name, int cycles) {
  HeadlessRig rig(fs::current_path(), data, name, name, nullptr);
  struct KeyFigures {
    const char* label;
    double total_s = 0, max_s = 0;
    int count = 0;
  };
  // Every key queued below except Esc needs an entry here, because take looks it up with at(),
  // which throws for a missing one.
  std::map<ui::Key, KeyFigures> figures = {{ui::keys::kEnd, {"end"}},
                                           {ui::keys::kPageUp, {"pgup"}},
                                           {ui::keys::kPageDown, {"pgdn"}},
                                           {ui::keys::kHome, {"home"}}};
  double mark = 0;
  const ui::Key* pending = nullptr;
  // Charges the CPU time since the last mark to the key handled in between. Before the first key
  // pending is null, so the time spent opening the browser is charged to none.
  auto take = [&] {
    const double now = CpuSeconds();
    if (pending != nullptr) {
      KeyFigures& f = figures.at(*pending);
      f.total_s += now - mark;
      f.max_s = std::max(f.max_s, now - mark);
      ++f.count;
    }
    // The clock is read again so that this bookkeeping does not count towards the next key.
    mark = CpuSeconds();
  };
  const ui::Key order[] = {ui::keys::kEnd, ui::keys::kPageUp, ui::keys::kPageDown, ui::keys::kHome};
  for (int c = 0; c < cycles; ++c) {
    for (const ui::Key& key : order) {
      // These steps run later, while the browser takes its keys. key refers to an element of
      // order, which outlives the loop, so the stored pointer stays valid. With one cycle, the
      // step before Page Up charges End, and so on.
      rig.keys.Do([&take, &pending, &key] {
        take();
        pending = &key;
      });
      rig.keys.Add(key);
    }
  }
  // Closes the account of the last Home and clears pending, so that leaving with Esc is charged to
  // no key.
  rig.keys.Do([&] {
    take();
    pending = nullptr;
  });
  rig.keys.Add(ui::keys::kEsc);
  Stopwatch watch;
  catalogue::BrowseCatalogue(rig.ctx, rig.ctx.run.settings.HomeDrive, rig.ctx.run.settings.HomePath,
                             catalogue::CatalogueListing::kHome);
  Report(watch);
  for (const auto& [key, f] : figures) {
    std::printf("%s_mean_ms %.6f\n%s_max_ms %.6f\n%s_count %d\n", f.label,
                f.count ? f.total_s / f.count * 1e3 : 0.0, f.label, f.max_s * 1e3, f.label,
                f.count);
  }
  std::printf("result %s\n", Trimmed(rig.screen.RowText(16)).c_str());
  return 0;
}

// print OUT: prints HOME.SWP of the current directory to the file OUT.
int Print(const std::string& out) {
  HeadlessRig rig(fs::current_path(), fs::current_path(), "NONE.DTA", "NONE.DTA",
                  platform::MakePrinter(out));
  rig.keys.Pause().Add("x");  // no Esc while it prints; the closing key
  Stopwatch watch;
  swap::PrintSwapList(rig.ctx, swap::SwapListKind::kHome);
  Report(watch);
  std::error_code error;
  // If the size cannot be read, file_size returns its largest value, which appears here as -1.
  std::printf("printed_bytes %lld\n", static_cast<long long>(fs::file_size(out, error)));
  return 0;
}

}  // namespace

// Returns the child's exit status: the workload's own, 2 for an unknown name, 1 for an exception.
// Arguments are fetched with at(), so a missing one throws and ends as an "error" line too.
int RunWorkload(const std::vector<std::string>& args) {
  try {
    const std::string& name = args.at(0);
    if (name == "stats") return Statistics(args.at(1), args.at(2));
    if (name == "compare") {
      return Compare(args.at(1), args.at(2), args.at(3), swap::ComparisonWay::kOneWalk);
    }
    if (name == "compare-passes") {
      return Compare(args.at(1), args.at(2), args.at(3), swap::ComparisonWay::kTwoPasses);
    }
    if (name == "browse") return Browse(args.at(1), args.at(2), std::stoi(args.at(3)));
    if (name == "print") return Print(args.at(1));
    if (name == "terminal-compare") {
      return TerminalCompare(args.at(1), args.at(2), args.at(3), args.at(4));
    }
    std::fprintf(stderr, "unknown workload %s\n", name.c_str());
    return 2;
  } catch (const FileFailure& failure) {
    // Failures go to standard output in the same "key value" form as the figures, so one reader
    // can handle both. The specific types are caught ahead of std::exception, which keeps their
    // own wording.
    std::printf("error file failure: %s\n", failure.what());
  } catch (const PrinterFailure& failure) {
    std::printf("error printer failure: %s\n", failure.what());
  } catch (const RouteEntry&) {
    std::printf("error entered an error route\n");
  } catch (const std::exception& e) {
    std::printf("error %s\n", e.what());
  }
  return 1;
}

}  // namespace tp::bench
