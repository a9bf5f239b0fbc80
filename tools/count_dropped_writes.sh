#!/usr/bin/env bash
# Counts the `(void)` casts on write-like calls in the application's sources (Mac/, Platform/, Shared/) and
# how many of them say nowhere near where the dropped failure shows. A cast counts as write-like when one
# of the words of the called function's name (split at capitals and underscores: removeAll is "remove
# all") is in WORDS below, whatever object it is called on; it counts as said when a `//` comment sits on
# the statement's own lines or on the line right above it, or heads the run of such casts it is part of.
#   tools/count_dropped_writes.sh          the two counts
#   tools/count_dropped_writes.sh --list   every such cast, "said" or "silent", then the counts
# Takes the tree to count as a second argument (default: this one).
set -euo pipefail
list=0
if [ "${1:-}" = "--list" ]; then
  list=1
  shift
fi
cd "${1:-$(dirname "$0")/..}"

WORDS='write persist save remove move copy sync fsync fdatasync create flush close rename trash delete install
upsert keep remember ftruncate chmod utimensat ensure restore forget commit replace append mutate
adopt retry'

find Mac Platform Shared -name '*.[ch]pp' -print0 | sort -z | xargs -0 awk -v words="$WORDS" -v list="$list" '
  FNR == 1 { previous = ""; chained = 0 }
  {
    line = $0
    rest = line
    heads = 0
    while ((at = index(rest, "(void)")) > 0) {
      rest = substr(rest, at + 6)
      # A parenthesised object, `(void)(a ? b : c).remove(...)`: its parentheses are skipped.
      if (match(rest, /^[ ]*\(/)) {
        depth = 0
        for (i = RLENGTH; i <= length(rest); i++) {
          ch = substr(rest, i, 1)
          if (ch == "(") depth++
          else if (ch == ")" && --depth == 0) break
        }
        if (substr(rest, i + 1, 1) !~ /[.-]/) continue
        rest = "object" substr(rest, i + 1)
      }
      # The callee: a chain of names, calls without arguments and member or scope steps, ending in the
      # name that is called.
      if (!match(rest, /^[ ]*(::)?([A-Za-z_][A-Za-z0-9_]*(\(\))?(\.|->|::))*[A-Za-z_][A-Za-z0-9_]*[ ]*\(/)) continue
      chain = substr(rest, RSTART, RLENGTH - 1)
      sub(/[ ]+$/, "", chain)
      callee = chain
      sub(/.*(\.|->|::)/, "", callee)
      if (!writeLike(callee)) continue
      above = (previous ~ /^[ ]*\/\//) || chained
      if (above) heads = 1
      said = (line ~ /\/\//) || above
      # A statement carried over several lines may have its comment on a later one.
      if (!said && line !~ /;/) said = statementSaid(FILENAME, FNR)
      total++
      if (!said) silent++
      if (list) printf "%s:%d: %s %s\n", FILENAME, FNR, said ? "said  " : "silent", chain
    }
    previous = line
    chained = heads
  }
  function writeLike(name,   spaced, parts, n, i) {
    if (!("write" in verb)) {
      n = split(words, parts, /[ \n]+/)
      for (i = 1; i <= n; i++) verb[parts[i]] = 1
    }
    spaced = name
    gsub(/[A-Z]/, " &", spaced)
    gsub(/_/, " ", spaced)
    n = split(tolower(spaced), parts, / +/)
    for (i = 1; i <= n; i++) if (parts[i] in verb) return 1
    return 0
  }
  # Whether a `//` comment is on one of the lines from `from` to the end of the statement begun there.
  function statementSaid(file, from,   n, text, found) {
    n = 0
    found = 0
    while ((getline text < file) > 0) {
      n++
      if (n < from) continue
      if (text ~ /\/\//) found = 1
      if (found || text ~ /;/ || n > from + 8) break
    }
    close(file)
    return found
  }
  END { printf "(void) on write-like calls: %d, with no comment near: %d\n", total, silent }'
