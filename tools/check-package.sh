#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package from the release preset in a temporary folder and checks it with
# lintian at -EvIL +pedantic: any error or warning that the package does not override (each
# override carries its reason) fails. Prints lintian's output.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tradepal-package.XXXXXX")
trap 'rm -rf "$work"' EXIT

for tool in lintian dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: bash tools/install-deps.sh" >&2; exit 1; }
done

cmake -S "$src" --preset release -B "$work/build" >"$work/log" 2>&1 &&
  cmake --build "$work/build" -j 4 >>"$work/log" 2>&1 &&
  (cd "$work/build" && cpack -G DEB >>"$work/log" 2>&1) || { cat "$work/log" >&2; exit 1; }
deb=$(ls "$work"/build/tradepal_*.deb)
echo "lintian -EvIL +pedantic $(basename "$deb")"
# lintian warns on standard error when run as root; that note is not about the package.
lintian -EvIL +pedantic --show-overrides --fail-on error,warning "$deb" 2> >(grep -v "root privileges" >&2)
