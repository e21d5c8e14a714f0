#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the bench preset and runs the performance benchmark: prints its tables and writes
# them, with a description of this machine, to docs/PERFORMANCE.md. The catalogues (up to
# 10^7 records, 880 MB each, where the disk allows) are generated once into build/bench-data.
#
#   bash bench/run.sh [tradepal_perf options, e.g. --sizes 1e4,1e5 --repeats 1]
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
cmake --preset bench >/dev/null
cmake --build --preset bench --target tradepal tradepal_perf tradepal_bench \
  >build/bench-build.log 2>&1 ||
  { cat build/bench-build.log >&2; exit 1; }

mkdir -p docs
build/bench/bench/perf/tradepal_perf --data build/bench-data --work build/bench-work \
  --tradepal build/bench/tradepal --out docs/PERFORMANCE.md "$@"

# The terminal's bytes for one menu change and for a help page, and idle CPU in a menu.
{
  printf '\n### The terminal backend in a menu\n\n'
  build/bench/bench/tradepal_bench --markdown
  printf '\nBytes the program writes to a pseudo-terminal (read and discarded) for each step, '
  printf 'and its CPU time while it waits in the main menu.\n'
} | tee -a docs/PERFORMANCE.md
