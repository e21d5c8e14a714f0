#!/usr/bin/env bash
# Builds the release preset and runs the performance benchmark: prints its tables and writes
# them, with a description of this machine, to docs/PERFORMANCE.md. The catalogues (up to
# 10^7 records, 880 MB each, where the disk allows) are generated once into build/bench-data.
#
#   bash bench/run.sh [tradepal_perf options, e.g. --sizes 1e4,1e5 --repeats 1]
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset release >/dev/null
cmake --build --preset release --target tradepal tradepal_perf >build/bench-build.log 2>&1 ||
  { cat build/bench-build.log >&2; exit 1; }

mkdir -p docs
exec build/release/bench/perf/tradepal_perf --data build/bench-data --work build/bench-work \
  --tradepal build/release/tradepal --out docs/PERFORMANCE.md "$@"
