#!/usr/bin/env bash
# Guards against a layer check that no longer sees what it is for: the tree as it stands must pass, and the
# same tree with one include running back up — between two areas, between an area's widgets and another's,
# and from a lower layer — must fail and name what closes the cycle. An area README whose "May include" list
# and the area's includes differ, either way, must fail too and name the area and the names that differ.
set -uo pipefail
source_root=$(cd "$(dirname "$0")/../.." && pwd)
check=$source_root/tools/check_layers.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

copy_tree() {
  rm -rf "$work/tree" && mkdir -p "$work/tree"
  cp -r "$source_root/Shared" "$source_root/Platform" "$source_root/Mac" "$work/tree/"
}

expect() {
  local verdict=$1 name=$2 pattern=${3:-}
  local output status
  output=$(bash "$check" "$work/tree" 2>&1)
  status=$?
  if [[ $verdict == pass && $status -ne 0 ]]; then
    echo "FAIL $name: the check failed on a tree that keeps the rules:"; echo "$output"; failures=$((failures + 1))
  elif [[ $verdict == fail && $status -eq 0 ]]; then
    echo "FAIL $name: the check passed a tree that breaks a rule"; failures=$((failures + 1))
  elif [[ $verdict == fail ]] && ! grep -qF -- "$pattern" <<<"$output"; then
    echo "FAIL $name: the report does not name '$pattern':"; echo "$output"; failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

# Adds `#include "$2"` to the first file of the folder $1 and prints that file's path inside the tree.
add_include() {
  local file
  file=$(find "$work/tree/$1" -maxdepth 1 -name '*.cpp' | sort | head -n 1)
  printf '#include "%s"\n' "$2" >>"$file"
  echo "${file#"$work/tree/"}"
}

# One target header in an area that the other area already reaches, so the new include closes a cycle.
first_header() { (cd "$work/tree" && find "$1" -maxdepth 1 -name '*.hpp' | sort | head -n 1); }

copy_tree
expect pass "the tree as it stands"

# Each case: the folder gaining the include, and the folder whose header it includes — one that already
# depends on the first, directly or not.
cases=(
  "Mac/Foundation Mac/Receiver"
  "Mac/Foundation/Views Mac/Shell/Views"
  "Shared/Text Shared/Session"
  "Platform/FileSystem Platform/Network"
)
for c in "${cases[@]}"; do
  read -r from to <<<"$c"
  copy_tree
  header=$(first_header "$to")
  if [[ -z "$header" ]]; then echo "FAIL $c: no header in $to"; failures=$((failures + 1)); continue; fi
  # Only a cycle if $to already reaches $from; make sure of it with a second include the other way.
  back=$(first_header "$from")
  [[ -n "$back" ]] && add_include "$to" "$back" >/dev/null
  file=$(add_include "$from" "$header")
  expect fail "$from includes $to" "$file"
done

# Each case: how the copy is changed (an include the README does not list, a name added to a README's list,
# the README taken away), the area, what is added, and what the report must say.
readme_cases=(
  "include|Mac/Security|Mac/Foundation|Mac/Security: its sources include what its README does not list: Mac/Foundation"
  "include|Shared/Depth|Shared/Text|Shared/Depth: its sources include what its README does not list: Shared/Text"
  "include|Mac/Versions/Views|Mac/Store|Mac/Versions/Views: its sources include what its README does not list: Mac/Store"
  "list|Mac/Security|Mac/Store|Mac/Security: its README lists what its sources do not include: Mac/Store"
  "list|Platform/ProcessInfo|Shared/|Platform/ProcessInfo: its README lists what its sources do not include: Shared/"
  "list|Mac/Versions/Views|Mac/Receiver|Mac/Versions/Views: its README lists what its sources do not include: Mac/Receiver"
  "unlisted|Mac/Security||Mac/Security: its README has no \"May include\" list"
)
for c in "${readme_cases[@]}"; do
  IFS='|' read -r change area name pattern <<<"$c"
  copy_tree
  case $change in
    include) add_include "$area" "$(first_header "$name")" >/dev/null ;;
    list)
      if [[ $area == */Views ]]; then
        printf '\n`Views/` may include %s.\n' "$name" >>"$work/tree/${area%/Views}/README.md"
      else
        printf '\nMay include: %s.\n' "$name" >>"$work/tree/$area/README.md"
      fi
      ;;
    unlisted) rm "$work/tree/$area/README.md" ;;
  esac
  expect fail "$change $area $name" "$pattern"
done

if ((failures)); then echo "$failures failed"; exit 1; fi
echo "all cases passed"
