#!/usr/bin/env bash
# Counts what the compiler's lock check knows of the application's locks (Mac/, Platform/, Shared/): the
# fields that say GUARDED_BY or PT_GUARDED_BY a lock, the functions that say REQUIRES it, and the member
# functions declared in a header with a name ending in `Unlocked` (the words "expects the lock held") that
# do not say REQUIRES yet, by area.
#   tools/count_lock_annotations.sh          the counts
#   tools/count_lock_annotations.sh --list   also every `…Unlocked` declaration without REQUIRES
# Takes the tree to count as a second argument (default: this one).
set -euo pipefail
list=0
if [ "${1:-}" = "--list" ]; then
  list=1
  shift
fi
cd "${1:-$(dirname "$0")/..}"

sources=$(find Mac Platform Shared -name '*.[ch]pp' ! -name ThreadSafety.hpp | sort)
# shellcheck disable=SC2086
guarded=$(cat $sources | grep -cE '\b(PT_)?GUARDED_BY\(' || true)
# shellcheck disable=SC2086
requires=$(cat $sources | grep -cE '\bREQUIRES\(' || true)
echo "fields GUARDED_BY a lock: $guarded"
echo "functions that REQUIRES a lock: $requires"

# A declaration begins on a line that names a function ending in Unlocked after its type (not a call:
# no `return`, `.`, `->` or `=` before the name) and ends at its `;` or its body's `{`.
# shellcheck disable=SC2086
find Mac Platform Shared -name '*.hpp' | sort | xargs awk -v list="$list" '
  function flush() {
    if (open && decl !~ /REQUIRES\(|EXCLUDES\(/) {
      split(FILENAME_AT, parts, "/")
      missing[parts[1] "/" parts[2]]++
      total++
      if (list) print "  " FILENAME_AT ":" LINE_AT ": " name
    }
    open = 0
  }
  {
    if (open) {
      decl = decl " " $0
      if ($0 ~ /[;{]/) flush()
      next
    }
    if ($0 ~ /^[ ]*\/\//) next
    if (match($0, /^[ ]+[^\/(=.]*[ *&>]([A-Za-z_][A-Za-z0-9_]*Unlocked)\(/) && $0 !~ /^[ ]*return / &&
        $0 !~ /->/) {
      name = substr($0, RSTART, RLENGTH - 1)
      sub(/.*[ *&>]/, "", name)
      open = 1
      decl = $0
      FILENAME_AT = FILENAME
      LINE_AT = FNR
      if ($0 ~ /[;{]/) flush()
    }
  }
  END {
    printf "member functions named ...Unlocked without REQUIRES: %d\n", total
    for (area in missing) printf "  %s: %d\n", area, missing[area]
  }'
