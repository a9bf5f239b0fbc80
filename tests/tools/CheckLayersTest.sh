#!/usr/bin/env bash
# Guards against a layer check that no longer sees what it is for: the tree as it stands must pass, and the
# same tree with one include running back up — between two areas, between an area's widgets and another's,
# and from a lower layer — must fail and name what closes the cycle.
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
    echo "FAIL $name: the check passed a tree with a back-include"; failures=$((failures + 1))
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

if ((failures)); then echo "$failures failed"; exit 1; fi
echo "all cases passed"
