#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fuzzes the tool's image path through the real libraries (The Sleuth Kit, libarchive): damaged
# copies of a FAT floppy (folders, long names, DESCRIPT.ION, a ZIP with a FILE_ID.DIZ), of a
# partitioned hard disk and of a CD with Joliet and Rock Ridge are handed to `build
# --keep-going` in batches, each image read under the tool's own time bound. Not part of the
# tests: run it by hand, best on the asan build.
#
#   tools/fuzz-images.sh [-n INPUTS] [-j JOBS] [-t SECONDS] [-b BUILD_DIR] [-k FINDINGS_DIR]
#
# INPUTS (default 3000) damaged images in all, JOBS batches at a time (default 4), SECONDS the
# reader's bound per image (TRADEPAL_READ_LIMIT, default 2). It reports each finding and keeps
# its image in FINDINGS_DIR (default ./fuzz-findings): a hang (a reader that did not finish:
# damage the tool's checks did not see before the library), a crash of the library (a reader
# that ended on a signal), and any fault of the tool itself (a status other than 0 or 1, a
# sanitizer's report, a batch that overran its own bound). Exit status 1 when any of the last
# kind was found.
set -euo pipefail
cd "$(dirname "$0")/.."

inputs=3000 jobs=4 limit=2 build="" findings=fuzz-findings
while getopts "n:j:t:b:k:" option; do
  case $option in
    n) inputs=$OPTARG ;;
    j) jobs=$OPTARG ;;
    t) limit=$OPTARG ;;
    b) build=$OPTARG ;;
    k) findings=$OPTARG ;;
    *) sed -n '9,10p' "$0" >&2; exit 2 ;;
  esac
done
if [[ -z $build ]]; then
  build=build/debug
  [[ -x build/asan/catalogue_tool/tradepal-catalogue ]] && build=build/asan
fi
tool=$PWD/$build/catalogue_tool/tradepal-catalogue
[[ -x $tool ]] || { echo "fuzz-images: no tool at $tool (build it first)" >&2; exit 2; }
mkdir -p "$findings"
findings=$(cd "$findings" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/fuzz-images.XXXXXX")
trap 'rm -rf "$work"' EXIT
g++ -std=c++20 -O2 -Wall -Wextra -Werror fuzz/mutate-image.cpp -o "$work/mutate"
# A copy of the tool: a build meanwhile does not change the one under test.
cp "$tool" "$work/tradepal-catalogue"
tool=$work/tradepal-catalogue

# The seeds, made as the tests make their images.
seeds=$work/seeds src=$work/src
mkdir -p "$seeds" "$src/UTILS/DEEP" "$src/cd/GAMES/OLD" "$src/cd/DOCS"
printf 'Space Quest demo\r\n' >"$src/FILE_ID.DIZ"
printf 'MZ game' >"$src/GAME.EXE"
(cd "$src" && zip -q -X GAME.ZIP FILE_ID.DIZ GAME.EXE)
printf 'hello' >"$src/readme.txt"
printf '0123456789' >"$src/Long File Name.txt"
printf 'README.TXT Read me first\r\nGAME.ZIP The game\r\n' >"$src/DESCRIPT.ION"
printf 'abc' >"$src/UTILS/tool.com"
printf '1234567' >"$src/UTILS/DEEP/inner.dat"
mkfs.fat -C -F 12 -n "GAMES 1991" "$seeds/floppy.img" 1440 >/dev/null
mcopy -s -i "$seeds/floppy.img" "$src/GAME.ZIP" "$src/readme.txt" "$src/Long File Name.txt" \
  "$src/DESCRIPT.ION" "$src/UTILS" ::
truncate -s 24M "$seeds/harddisk.img"
printf 'label: dos\nstart=2048, size=20480, type=6\nstart=22528, size=4096, type=83\nstart=26624, size=8192, type=1\n' |
  sfdisk -q "$seeds/harddisk.img"
mkfs.fat -F 16 --offset 2048 "$seeds/harddisk.img" 10240 >/dev/null 2>&1
mkfs.fat -F 12 --offset 26624 "$seeds/harddisk.img" 4096 >/dev/null 2>&1
mcopy -i "$seeds/harddisk.img@@1M" "$src/readme.txt" "$src/GAME.ZIP" ::
cp "$src/GAME.ZIP" "$src/readme.txt" "$src/cd/"
printf 'README.TXT Read me first\r\n' >"$src/cd/FILES.BBS"
printf 'x' >"$src/cd/GAMES/DOOM.EXE"
printf 'y' >"$src/cd/GAMES/OLD/KEEN.EXE"
printf 'z' >"$src/cd/DOCS/a-long-name.txt"
xorriso -as mkisofs -quiet -V TESTCD -J -R -o "$seeds/cd.iso" "$src/cd" 2>/dev/null
"$tool" build -q "$seeds/floppy.img" "$seeds/harddisk.img" "$seeds/cd.iso" -o "$work/seeds.dta"

batch_size=100
batches=$(((inputs + batch_size - 1) / batch_size))
seed_files=("$seeds/floppy.img" "$seeds/harddisk.img" "$seeds/cd.iso")
# Where each keeps its structures: the floppy's boot sector, FATs, root and first folders; the
# disk's partition table and the start of each FAT partition; the CD's descriptors, path
# tables and folders.
regions_0="0:65536" regions_1="0:1024 1048576:131072 13631488:65536" regions_2="32768:65536"

# One batch: BATCH_SIZE copies of one seed, built in one run; prints what it found.
run_batch() {
  local number=$1 seed=${seed_files[$(($1 % 3))]} dir=$work/batch-$1
  mkdir -p "$dir"
  local regions_name=regions_$(($1 % 3))
  # shellcheck disable=SC2086 # the regions are words
  "$work/mutate" "$seed" "$dir/in" "$batch_size" "$number" ${!regions_name}
  local status=0
  TRADEPAL_READ_LIMIT=$limit timeout -s KILL $((batch_size * (limit + 5))) \
    "$tool" build --keep-going --no-progress -f "$dir"/in-*.img -o "$dir/out.dta" \
    >"$dir/out" 2>"$dir/err" || status=$?
  echo "refused: $(grep -c '; passed over$' "$dir/err" || true)"
  grep -E ': the reader did not finish' "$dir/err" | sed 's/^/hang: /' || true
  grep -E ': the reader ended on signal' "$dir/err" | sed 's/^/library crash: /' || true
  if ((status > 1)) || grep -qE 'AddressSanitizer|runtime error|LeakSanitizer' "$dir/err"; then
    echo "tool fault: batch $number ended with status $status"
    grep -E 'ERROR|runtime error' "$dir/err" | head -3 | sed 's/^/  /' || true
  fi
  for image in $(grep -oE "$dir/in-[0-9]+\.img: damaged [^:]*: the reader (did not finish|ended on signal)" "$dir/err" |
    cut -d: -f1); do
    cp "$image" "$findings/batch$number-$(basename "$image")"
  done
  if ((status > 1)) || grep -qE 'AddressSanitizer|runtime error' "$dir/err"; then
    mkdir -p "$findings/batch$number" && cp "$dir"/in-*.img "$dir/err" "$findings/batch$number/"
  fi
  rm -rf "$dir"
}

started=$(date +%s)
export -f run_batch
export work tool limit batch_size findings regions_0 regions_1 regions_2
export seed_files_0=${seed_files[0]}
report=$work/report
seq 0 $((batches - 1)) | xargs -P "$jobs" -I{} bash -c \
  'seed_files=("$seed_files_0" "${seed_files_0%/*}/harddisk.img" "${seed_files_0%/*}/cd.iso"); run_batch {}' \
  | tee "$report" | grep -v '^refused: ' || true
elapsed=$(($(date +%s) - started))
hangs=$(grep -c '^hang: ' "$report" || true)
crashes=$(grep -c '^library crash: ' "$report" || true)
faults=$(grep -c '^tool fault: ' "$report" || true)
refused=$(awk '/^refused: / { n += $2 } END { print n + 0 }' "$report")
echo "fuzz-images: $((batches * batch_size)) damaged images in ${elapsed} s ($refused refused as" \
  "damaged, the rest catalogued): $hangs hangs of the" \
  "library stopped by the bound, $crashes crashes of the library, $faults faults of the tool" \
  "(findings in $findings)"
((faults == 0))
