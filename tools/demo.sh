#!/usr/bin/env bash
# Builds TRADEPAL (release) and starts it in a demo folder, build/demo/, with three
# collections made by tradepal-catalogue from the listings in tools/demo/:
#   drives/c/ARKIVAR/ARKIVAR.DTA  the owner's collection (the home catalogue)
#   drives/a/ARKIVAR.DTA          a visitor's collection that overlaps it
#   drives/d/CLUB/CLUB.DTA        a club library, for "Calculate Any Stats" and the alternate setup
# Printouts go to build/demo/printout.txt in UTF-8, the glyphs the screen shows (--printer-encoding
# cp437 gives the PC printer's bytes instead). Each run starts afresh without TRADEPAL.CFG, so the
# program greets as on its first run; --keep keeps the settings of the last demo run.
# Other arguments go to tradepal (for example --colors 8).
set -euo pipefail
cd "$(dirname "$0")/.."

keep=0
args=()
for arg in "$@"; do
  if [[ $arg == --keep ]]; then keep=1; else args+=("$arg"); fi
done

bash tools/install-deps.sh

# Warnings do not stop a demo: a newer compiler than the project's may find new ones.
cmake --preset release -DTRADEPAL_WERROR=OFF >/dev/null
cmake --build --preset release -j "$(nproc)" --target tradepal tradepal-catalogue

demo=$PWD/build/demo
tool=$PWD/build/release/catalogue_tool/tradepal-catalogue
mkdir -p "$demo/drives/c/ARKIVAR" "$demo/drives/a" "$demo/drives/d/CLUB"
rm -f "$demo/HOME.SWP" "$demo/VISITOR.SWP"
((keep)) || rm -f "$demo/TRADEPAL.CFG"
"$tool" import tools/demo/owner.txt -o "$demo/drives/c/ARKIVAR/ARKIVAR.DTA" --force
"$tool" import tools/demo/visitor.txt -o "$demo/drives/a/ARKIVAR.DTA" --force
"$tool" import tools/demo/club.txt -o "$demo/drives/d/CLUB/CLUB.DTA" --force

cd "$demo"
exec "$PWD/../release/tradepal" --printer "$demo/printout.txt" --printer-encoding utf-8 "${args[@]}"
