#!/usr/bin/env bash
# Keeps the dependency direction Shared <- Platform <- Mac services <- Mac views <- App, and inside each
# layer keeps the graph of area folders free of cycles. Checks the tree it is given (default: this one).
set -uo pipefail
cd "${1:-$(dirname "$0")/..}" || exit 2
fail=0
report() { echo "layer rule broken: $1"; echo "$2"; fail=1; }

hits=$(grep -rnE '#include *[<"](Platform/|Mac/|Q[A-Za-z]+|qt)' Shared 2>/dev/null)
[ -n "$hits" ] && report "Shared/ includes Platform, Mac or Qt" "$hits"

# Shared/ is compiled by the companion too: besides its own headers it may include only the standard
# library and the libraries both sides have (nlohmann/json, simdjson, fmt, ICU, OpenSSL). No HTTP,
# image or platform library reaches it.
hits=$(grep -rnE '^[[:space:]]*#[[:space:]]*include' Shared 2>/dev/null |
  grep -vE '#[[:space:]]*include[[:space:]]*(<[a-z_0-9]+>|<(nlohmann|fmt|unicode|openssl)/[A-Za-z_0-9./]+>|<simdjson\.h>|"Shared/[^"]+")')
[ -n "$hits" ] && report "Shared/ includes a header outside its allow-list" "$hits"

hits=$(grep -rnE '#include *[<"]Mac/' Platform 2>/dev/null)
[ -n "$hits" ] && report "Platform/ includes Mac" "$hits"

hits=$(grep -rnE '#include *[<"]Q[A-Za-z]+' Platform --include='*.hpp' 2>/dev/null)
[ -n "$hits" ] && report "a Platform header exposes Qt" "$hits"

services=$(find Mac -name '*.[ch]pp' -not -path '*/Views/*' -not -path 'Mac/App/*' 2>/dev/null)
if [ -n "$services" ]; then
  hits=$(grep -nE '#include *[<"]([A-Za-z/]*Views/|Mac/App/|Q[A-Za-z]+|qt)' $services)
  [ -n "$hits" ] && report "a service includes a view or Qt" "$hits"
fi
# The shell sits above every service area: only it, its views and the application's glue may include it.
others=$(find Mac -name '*.[ch]pp' -not -path 'Mac/Shell/*' -not -path 'Mac/App/*' 2>/dev/null)
if [ -n "$others" ]; then
  hits=$(grep -nE '#include *[<"]Mac/Shell/' $others)
  [ -n "$hits" ] && report "a Mac area other than the shell includes Mac/Shell" "$hits"
fi
# The area graph: inside Shared/, Platform/ and Mac/ each area folder is a node, and in Mac/ an area's
# services and its Views/ are two nodes (Mac/Viewer, Mac/Viewer/Views). An include from one node into
# another is an arrow; arrows may not come back round. Every cycle is printed as its nodes and the includes
# that close it, so the move that opens it can be chosen.
area_edges() {
  local layer=$1
  grep -rnE --include='*.cpp' --include='*.hpp' "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]$layer/" "$layer" |
    sed -E 's/^([^:]+):([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^">]+)[">].*/\1 \2 \3/' |
    sort |
    awk '
    function node(path,   p, n) {
      n = split(path, p, "/")
      if (n < 3) return ""
      if (p[1] == "Mac" && n >= 4 && p[3] == "Views") return p[1] "/" p[2] "/Views"
      return p[1] "/" p[2]
    }
    { from = node($1); to = node($3); if (from != "" && to != "" && from != to) print from, to, $1 ":" $2, $3 }'
}

area_cycles() {
  awk '
    { key = $1 SUBSEP $2
      if (!(key in seen)) { seen[key] = 1; edge[++edges] = key }
      via[key] = via[key] "\n    " $3 " includes " $4
      for (i = 1; i <= 2; i++) if (!($i in id)) { id[$i] = ++nodes; name[nodes] = $i }
      reach[id[$1], id[$2]] = 1 }
    END {
      for (k = 1; k <= nodes; k++) for (i = 1; i <= nodes; i++) if ((i, k) in reach)
        for (j = 1; j <= nodes; j++) if ((k, j) in reach) reach[i, j] = 1
      for (i = 1; i <= nodes; i++) {
        if (!((i, i) in reach) || (i in done)) continue
        members = ""
        for (j = 1; j <= nodes; j++) if (j == i || ((i, j) in reach && (j, i) in reach)) {
          done[j] = 1; inCycle[j] = i; members = members " " name[j] }
        printf "cycle between areas:%s\n", members
        for (e = 1; e <= edges; e++) {
          split(edge[e], ends, SUBSEP)
          if (inCycle[id[ends[1]]] == i && inCycle[id[ends[2]]] == i) printf "  %s -> %s%s\n", ends[1], ends[2], via[edge[e]]
        }
      } }'
}

for layer in Shared Platform Mac; do
  cycles=$(area_edges "$layer" | area_cycles)
  [ -n "$cycles" ] && report "the area folders of $layer/ include each other in a cycle" "$cycles"
done
exit $fail
