#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The layer check on copies of the tree, each with one include planted against the rooms or
# floors: every one must fail and name the file; the tree as it stands must pass.
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

copy() {  # a fresh copy of the sources the check reads
  rm -rf "$work/tree"
  mkdir -p "$work/tree"
  (cd "$source_dir" && git ls-files -z 2>/dev/null || find . -path ./build -prune -o -type f -print0) |
    (cd "$source_dir" && xargs -0 cp --parents -t "$work/tree")
}

failures=0
copy
bash "$work/tree/tools/check-layers.sh" || { echo "the tree as it stands fails the check"; failures=1; }

# file the include is planted in | the header it includes
while IFS='|' read -r file header; do
  copy
  printf '#include "%s"\n' "$header" >>"$work/tree/$file"
  if out=$(bash "$work/tree/tools/check-layers.sh" 2>&1); then
    echo "planted $header in $file: the check passed"
    failures=1
  elif ! grep -qF "$file" <<<"$out"; then
    echo "planted $header in $file: the check failed without naming the file: $out"
    failures=1
  fi
done <<'CASES'
catalogue_tool/files/TempFiles.h|catalogue_tool/records/RecordSort.h
catalogue_tool/files/InputFile.cpp|catalogue_tool/sources/RecordSource.h
catalogue_tool/records/Csv.cpp|catalogue_tool/sources/DiskWalk.h
catalogue_tool/sources/DiskWalk.cpp|catalogue_tool/records/Csv.h
catalogue_tool/sources/FolderSource.cpp|catalogue_tool/commands/Commands.h
catalogue_tool/Messages.cpp|catalogue_tool/files/TempFiles.h
catalogue_tool/Progress.h|catalogue_tool/commands/CatalogueTool.h
catalogue_tool/commands/DumpCommand.cpp|app/Menus.h
ui/Screen.cpp|catalogue/RecordFile.h
CASES

# A folder of the tool that the map's table does not draw.
copy
mkdir -p "$work/tree/catalogue_tool/extra"
touch "$work/tree/catalogue_tool/extra/Extra.cpp"
if bash "$work/tree/tools/check-layers.sh" 2>/dev/null; then
  echo "a room the map does not draw passed the check"
  failures=1
fi
exit $failures
