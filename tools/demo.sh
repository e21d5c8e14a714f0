#!/usr/bin/env bash
# Builds the release preset and starts TRADEPAL in a demo folder (build/demo, with its
# drives/ folder). Options are passed on to the program (for example --colors 16).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release --target tradepal -j "$(nproc)" >/dev/null
demo=build/demo
mkdir -p "$demo/drives/c" "$demo/drives/a"
cd "$demo"
exec ../release/tradepal "$@"
