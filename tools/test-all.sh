#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds TRADEPAL and runs every test: a debug build and an AddressSanitizer + UBSan build,
# both with warnings as errors. Installs what is missing from Debian's packages first.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

jobs=$(nproc)
for preset in debug asan; do
  echo "=== $preset build ==="
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
