// SPDX-License-Identifier: MIT
// tradepal_perf: the performance benchmark (bench/run.sh starts it).
//
//   tradepal_perf [--data DIR] [--work DIR] [--out FILE] [--tradepal PATH] [--sizes N,N,...]
//                 [--repeats N] [--idle SECONDS] [--media-only] [--find-only]
//   (--media-only: only build over floppy images and a folder, their tables printed, no report
//   written; --find-only: only the table of the tool's find and dump, likewise)
//   tradepal_perf generate DIR N...        (only make the sorted catalogue pairs of N records)
//   tradepal_perf child WORKLOAD ARGS...   (one workload, started by the benchmark itself)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

#include "BenchmarkRun.h"
#include "DataSet.h"
#include "FindRuns.h"
#include "MediaRuns.h"
#include "SumsRuns.h"
#include "Workloads.h"

namespace {

std::vector<long long> ParseSizes(const std::string& text) {
  std::vector<long long> sizes;
  std::istringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) sizes.push_back(static_cast<long long>(std::stod(item)));
  return sizes;
}

std::filesystem::path Self() {
  std::error_code error;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path("tradepal_perf") : path;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "child") {
    return tp::bench::RunWorkload(std::vector<std::string>(args.begin() + 1, args.end()));
  }
  if (args.size() >= 2 && args[0] == "generate") {
    std::filesystem::create_directories(args[1]);
    for (std::size_t i = 2; i < args.size(); ++i) {
      tp::bench::SortedPair(args[1], static_cast<long long>(std::stod(args[i])));
    }
    return 0;
  }
  tp::bench::Options options;
  bool media_only = false, sums_only = false, find_only = false;
  options.self = Self();
  options.data_dir = "build/bench-data";
  options.work_dir = "build/bench-work";
  options.tradepal = TRADEPAL_BINARY;
  try {
    for (std::size_t i = 0; i < args.size(); ++i) {
      const std::string& a = args[i];
      auto value = [&]() -> const std::string& {
        if (i + 1 >= args.size()) throw std::runtime_error(a + " needs a value");
        return args[++i];
      };
      if (a == "--data")
        options.data_dir = value();
      else if (a == "--work")
        options.work_dir = value();
      else if (a == "--out")
        options.output = value();
      else if (a == "--tradepal")
        options.tradepal = value();
      else if (a == "--sizes")
        options.sizes = ParseSizes(value());
      else if (a == "--repeats")
        options.repeats = std::stoi(value());
      else if (a == "--idle")
        options.idle_seconds = std::stod(value());
      else if (a == "--media-only")
        media_only = true;
      else if (a == "--sums-only")
        sums_only = true;
      else if (a == "--find-only")
        find_only = true;
      else
        throw std::runtime_error("unknown option " + a);
    }
    options.data_dir = std::filesystem::absolute(options.data_dir);
    options.work_dir = std::filesystem::absolute(options.work_dir);
    if (sums_only) {
      for (const auto& table : tp::bench::SumsTables(options, options.sizes)) {
        std::fputs(tp::bench::ToMarkdown(table).c_str(), stdout);
      }
      return 0;
    }
    if (find_only) {
      tp::bench::FindFigures figures;
      std::fputs(
          tp::bench::ToMarkdown(tp::bench::FindTable(options, options.sizes, figures)).c_str(),
          stdout);
      return 0;
    }
    if (media_only) {
      std::fputs(tp::bench::ToMarkdown(tp::bench::MediaTable(options)).c_str(), stdout);
      std::fputs(tp::bench::ToMarkdown(tp::bench::FolderTable(options)).c_str(), stdout);
      return 0;
    }
    return tp::bench::RunBenchmark(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tradepal_perf: %s\n", e.what());
    return 2;
  }
}
