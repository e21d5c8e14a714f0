#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds TRADEPAL (release) and starts it in a demo folder, build/demo/, with three
# collections made by tradepal-catalogue from the listings in tools/demo/:
#   drives/c/ARKIVAR/ARKIVAR.DTA  the owner's collection (the home catalogue)
#   drives/a/ARKIVAR.DTA          a visitor's collection that overlaps it
#   drives/d/CLUB/CLUB.DTA        a club library, for "Calculate Any Stats" and the alternate setup
# and two floppy images that it makes itself with mkfs.fat and mcopy (floppies/OWNER.IMG and
# floppies/VISITOR.IMG), catalogued by tradepal-catalogue build and compared:
#   drives/e/OWNER.DTA, drives/e/VISITOR.DTA  their catalogues; floppies/*.SWP their swap lists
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

# Two floppies of 1991, as a collector keeps them today: images with a volume label, long
# names, a DESCRIPT.ION and a shareware ZIP with its FILE_ID.DIZ.
floppies=$demo/floppies
rm -rf "$floppies" && mkdir -p "$floppies/owner/UTILS" "$floppies/visitor" "$demo/drives/e"
printf 'Commander Keen 1: Marooned on Mars\r\n' > "$floppies/FILE_ID.DIZ"
printf 'MZ keen' > "$floppies/KEEN1.EXE"
(cd "$floppies" && zip -q -X KEEN1.ZIP FILE_ID.DIZ KEEN1.EXE)
printf 'Read me before you play.\r\n' > "$floppies/owner/Read Me First.txt"
printf 'PKZIP 2.04g\r\n' > "$floppies/owner/UTILS/PKZIP.EXE"
printf '"Read Me First.txt" Read this before you play\r\n' > "$floppies/owner/DESCRIPT.ION"
printf 'PKZIP.EXE The archiver everyone used\r\n' > "$floppies/owner/UTILS/DESCRIPT.ION"
cp "$floppies/KEEN1.ZIP" "$floppies/owner/"
printf 'A mod player\r\n' > "$floppies/visitor/MODPLAY.EXE"
cp "$floppies/owner/UTILS/PKZIP.EXE" "$floppies/visitor/"
export MTOOLS_SKIP_CHECK=1
mkfs.fat -C -n OWNER_1 "$floppies/OWNER.IMG" 360 >/dev/null
mcopy -s -i "$floppies/OWNER.IMG" "$floppies/owner/"* ::/
mkfs.fat -C -n VISITOR_1 "$floppies/VISITOR.IMG" 360 >/dev/null
mcopy -s -i "$floppies/VISITOR.IMG" "$floppies/visitor/"* ::/
"$tool" build "$floppies/OWNER.IMG" -o "$demo/drives/e/OWNER.DTA" --force
"$tool" build "$floppies/VISITOR.IMG" -o "$demo/drives/e/VISITOR.DTA" --force
"$tool" compare "$demo/drives/e/OWNER.DTA" "$demo/drives/e/VISITOR.DTA" --out "$floppies"

cd "$demo"
exec "$PWD/../release/tradepal" --printer "$demo/printout.txt" --printer-encoding utf-8 "${args[@]}"
