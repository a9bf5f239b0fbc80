#!/usr/bin/env bash
# Lists the classes whose member functions are defined in more than one .cpp file, each with its files,
# and then how many there are: "go to definition" from such a class lands in several files, which hides
# its size. Reads Mac/, Platform/ and Shared/ of the tree it is given (default: this one).
#
# A definition is a line at the left margin whose declarator before the first "(" is qualified
# ("Type::member(", "Outer::Inner::member(", "Type::operator=("); the type is everything before the last
# "::", without a leading "kelmora::". Qualifiers that begin with a lower-case letter are namespaces,
# and a line with " = " before its "(" is an initialiser, not a definition.
set -uo pipefail
cd "${1:-$(dirname "$0")/..}" || exit 2

find Mac Platform Shared -name '*.cpp' -print0 | sort -z | xargs -0 awk '
  /^[A-Za-z_~]/ {
    open = index($0, "(")
    if (open == 0) next
    head = substr($0, 1, open - 1)
    if (head ~ / = /) next
    n = split(head, words, /[ \t]+/)
    declarator = words[n]
    sub(/^[*&]+/, "", declarator)
    sub(/^(::)?kelmora::/, "", declarator)
    last = 0
    for (i = 1; i < length(declarator); ++i)
      if (substr(declarator, i, 2) == "::") last = i
    if (last == 0) next
    type = substr(declarator, 1, last - 1)
    innermost = type
    sub(/.*::/, "", innermost)
    if (innermost !~ /^[A-Z]/ || type ~ /[<>]/) next
    if (!((type, FILENAME) in seen)) {
      seen[type, FILENAME] = 1
      files[type] = files[type] " " FILENAME
      ++count[type]
    }
  }
  END {
    spread = 0
    for (type in count) {
      if (count[type] < 2) continue
      print type ":" files[type] | "sort"
      ++spread
    }
    close("sort")
    print spread " classes with member functions defined in more than one .cpp"
  }'
