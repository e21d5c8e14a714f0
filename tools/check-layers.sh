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

# The companion tool's rooms, as the table under "## The tool's rooms" in the map draws them:
# a row a room (`catalogue_tool/NAME/`), its last column the rooms it may include (NAME/, or
# "every room"). The files in catalogue_tool/ itself but main.cpp include no room.
doc=docs/ARCHITECTURE.md
declare -A may_include=()
while IFS='|' read -r _ room _ allowed _; do
  room=$(grep -oE 'catalogue_tool/[a-z_]+/' <<<"$room" | head -1)
  [[ -n $room ]] || continue
  room=${room#catalogue_tool/}
  room=${room%/}
  if [[ $allowed == *"every room"* ]]; then
    may_include[$room]='*'
  else
    may_include[$room]=$(grep -oE '`[a-z_]+/`' <<<"$allowed" | tr -d '`/' | tr '\n' ' ')
  fi
done < <(sed -n "/^## The tool's rooms/,/^## /p" "$doc" 2>/dev/null | grep '^| `catalogue_tool/[a-z_]*/`')
((${#may_include[@]})) || offend "layers: $doc draws none of the tool's rooms"
shopt -s nullglob
for dir in catalogue_tool/*/; do
  room=${dir#catalogue_tool/}
  room=${room%/}
  [[ -n ${may_include[$room]+set} ]] || offend "layers: $dir is no room of $doc's table"
done
room_check() {  # room_check LABEL ALLOWED FILE...: each include of a room not in ALLOWED offends
  local label=$1 allowed=$2 file hit included
  shift 2
  [[ $allowed == '*' ]] && return
  for file in "$@"; do
    while IFS= read -r hit; do
      included=$(sed -E 's/.*"catalogue_tool\/([a-z_]+)\/.*/\1/' <<<"$hit")
      [[ " $allowed " == *" $included "* ]] ||
        offend "layers: $file:$hit: $label may not include catalogue_tool/$included/"
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"catalogue_tool/[a-z_]+/' "$file")
  done
}
common=()
for f in catalogue_tool/*.h catalogue_tool/*.cpp; do
  [[ $f == catalogue_tool/main.cpp ]] || common+=("$f")
done
room_check "catalogue_tool/ (what every room uses)" "" "${common[@]}"
for room in "${!may_include[@]}"; do
  allowed="$room ${may_include[$room]}"
  [[ ${may_include[$room]} == '*' ]] && allowed='*'
  room_check "catalogue_tool/$room/" "$allowed" \
    catalogue_tool/"$room"/*.h catalogue_tool/"$room"/*.cpp catalogue_tool/"$room"/*.inc
done
shopt -u nullglob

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
