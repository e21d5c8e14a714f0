#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the floors of the source tree: which folder's files may include which folder's
# headers, that one file includes curses, that docs/ARCHITECTURE.md names only files and
# types that exist, and that the README's layout names every top-level folder. Prints every
# offending line and exits 1 if there is one.
set -uo pipefail
cd "$(dirname "$0")/.."

status=0
offend() {
  echo "$1" >&2
  status=1
}

# forbid FOLDER INCLUDED...: no file under FOLDER includes a header of the INCLUDED folders.
forbid() {
  local folder=$1
  shift
  local pattern
  pattern="^[[:space:]]*#[[:space:]]*include[[:space:]]*\"($(IFS='|'; echo "$*"))/"
  while IFS= read -r hit; do
    offend "layers: $hit: $folder/ may not include $*"
  done < <(grep -rnE "$pattern" "$folder" --include='*.h' --include='*.cpp' --include='*.inc')
}

forbid ui platform run config catalogue swap app
forbid platform run config catalogue swap app
forbid run config catalogue swap app
forbid config app
forbid catalogue app
forbid swap app
forbid catalogue_tool app

# Only the terminal backend includes curses.
while IFS= read -r hit; do
  offend "layers: $hit: only platform/terminal/Terminal.cpp includes curses"
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](n?curses|ncursesw/|term\.h)' \
  app ui platform run config catalogue swap catalogue_tool tools tests bench --include='*.h' --include='*.cpp' |
  grep -v '^platform/terminal/Terminal.cpp:')

# Every file and type that the architecture page names in backticks exists.
doc=docs/ARCHITECTURE.md
if [[ ! -f $doc ]]; then
  offend "layers: $doc is missing"
else
  sources=$(git ls-files '*.h' '*.cpp' '*.inc' '*CMakeLists.txt' 2>/dev/null ||
    find . -name '*.h' -o -name '*.cpp' -o -name '*.inc' -o -name CMakeLists.txt)
  while IFS= read -r name; do
    if [[ $name == *\\* ]]; then
      continue  # a DOS name
    elif [[ $name == */* || $name == *.* ]]; then
      compgen -G "$name" >/dev/null || offend "layers: $doc names $name, which does not exist"
    elif [[ $name =~ ^[A-Za-z_][A-Za-z0-9_:]*$ ]]; then
      word=${name##*::}
      # shellcheck disable=SC2086
      grep -qw -- "$word" $sources || offend "layers: $doc names $name, which no source defines"
    fi
  done < <(grep -oE '`[^` ]+`' "$doc" | tr -d '`' | sort -u)
fi

# The README's layout names every top-level folder of the tree.
layout=$(sed -n '/^## Layout/,/^## /p' README.md)
folders=$(git ls-files 2>/dev/null | cut -s -d/ -f1 | grep -v '^\.' | sort -u)
[[ -n $folders ]] || folders=$(find . -mindepth 1 -maxdepth 1 -type d ! -name '.*' ! -name build -printf '%f\n')
for folder in $folders; do
  grep -qF "\`$folder/\`" <<<"$layout" || offend "layers: README.md's layout does not name $folder/"
done

exit $status
