#!/usr/bin/env bash
# Keeps the dependency direction Shared <- Platform <- Mac services <- Mac views <- App, and inside each
# layer keeps the graph of area folders free of cycles and each area README's "May include" list equal to
# the areas the area's sources include. Checks the tree it is given (default: this one).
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

# The area READMEs' "May include" lists, held to the includes. A README names what its area may include in
# clauses that begin "May include" (or "may add"); a clause about the area's widgets begins "Views/ may
# include" or "Views/ also" (or sits in the Views/ folder's own README). A clause runs to its first ";" or
# full stop outside parentheses. Names are written from the source root: an area (Shared/Text,
# Platform/Dispatch, Mac/Store, Mac/Foundation/Views), a whole layer (Shared/, Platform/), a layer with its
# areas in parentheses (Platform/ (Dispatch, Log)), or "its own services" in a Views/ clause; other words
# (the standard library, Qt, nlohmann/json) are not checked. Views/ may include what its services may.
# Prints "node name" for each name and "node -" for each clause, so an empty list still counts as written.
readme_names() {
  awk -v area="$1" '
    function names(node, s,    rest, name, after, inner, items, count, i, item) {
      rest = s
      while (match(rest, /(Shared|Platform|Mac)\/([A-Z][A-Za-z0-9]*(\/Views)?)?/)) {
        name = substr(rest, RSTART, RLENGTH)
        after = substr(rest, RSTART + RLENGTH)
        rest = after
        if (name == "Mac/") continue
        if (name ~ /\/$/ && match(after, /^ *\(/)) {
          inner = substr(after, RLENGTH + 1)
          inner = substr(inner, 1, index(inner, ")") - 1)
          count = split(inner, items, /,| and /)
          for (i = 1; i <= count; i++) {
            item = items[i]
            sub(/^ +/, "", item)
            if (match(item, /^[A-Z][A-Za-z0-9]*/)) print node, name substr(item, 1, RLENGTH)
          }
          rest = substr(after, index(after, ")") + 1)
          continue
        }
        print node, name
      }
      if (node ~ /\/Views$/ && s ~ /its own services/) print node, base
    }
    { text = text " " $0 }
    END {
      gsub(/`/, "", text)
      gsub(/[ \t]+/, " ", text)
      low = tolower(text)
      inViews = (area ~ /\/Views$/)
      base = inViews ? substr(area, 1, length(area) - 6) : area
      pos = 1
      while (match(substr(low, pos), /may include|may add|views\/ also/)) {
        start = pos + RSTART - 1
        pos = start + RLENGTH
        before = substr(low, start > 8 ? start - 8 : 1, start > 8 ? 8 : start - 1)
        node = (inViews || substr(low, start, RLENGTH) == "views/ also" || before ~ /views\/ $/) ? base "/Views" : base
        depth = 0
        clause = ""
        for (i = pos; i <= length(text); i++) {
          c = substr(text, i, 1)
          if (c == "(") depth++
          else if (c == ")" && --depth < 0) break
          else if (depth == 0 && (c == ";" || (c == "." && (i == length(text) || substr(text, i + 1, 1) == " ")))) break
          clause = clause c
        }
        print node, "-"
        names(node, clause)
      }
    }' "$2"
}

# Every area folder with sources is a node as in the graph above, and its README's list must name exactly the
# areas its sources include: an include the list lacks and a name it gives that no source includes both
# fail (a whole layer counts as used when any of its areas is included).
readme_differences() {
  local node readme
  local nodes=$work/nodes actual=$work/actual lists=$work/lists
  find Shared Platform Mac -name '*.[ch]pp' |
    awk -F/ 'NF >= 3 { if ($1 == "Mac" && NF >= 4 && $3 == "Views") print $1 "/" $2 "/Views"; else print $1 "/" $2 }' |
    sort -u >"$nodes"
  grep -rnE --include='*.cpp' --include='*.hpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](Shared|Platform|Mac)/' Shared Platform Mac |
    sed -E 's/^([^:]+):[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^">]+)[">].*/\1 \2/' |
    awk 'function node(path,   p, n) {
           n = split(path, p, "/")
           if (n < 3) return ""
           if (p[1] == "Mac" && n >= 4 && p[3] == "Views") return p[1] "/" p[2] "/Views"
           return p[1] "/" p[2] }
         { from = node($1); to = node($2); if (from != "" && to != "" && from != to) print from, to }' |
    sort -u >"$actual"
  : >"$lists"
  while read -r node; do
    if [[ $node == */Views && ! -f $node/README.md ]]; then readme=${node%/Views}/README.md; else readme=$node/README.md; fi
    if [[ -f $readme ]]; then
      readme_names "${readme%/README.md}" "$readme" | awk -v node="$node" '$1 == node' >>"$lists"
    fi
  done <"$nodes"
  awk '
    FILENAME == ARGV[1] { node[$1] = 1; next }
    FILENAME == ARGV[2] { inc[$1, $2] = 1; incs[$1] = incs[$1] " " $2; split($2, q, "/"); layerUsed[$1, q[1] "/"] = 1; next }
    { written[$1] = 1; if ($2 != "-") { listed[$1, $2] = 1; own[$1] = own[$1] " " $2 } }
    function allows(n, target,   layer) {
      split(target, q, "/")
      layer = q[1] "/"
      return ((n, target) in listed) || ((n, layer) in listed)
    }
    END {
      for (n in node) {
        parent = n
        isViews = sub(/\/Views$/, "", parent)
        if (!isViews && !(n in written)) { printf "%s: its README has no \"May include\" list\n", n; continue }
        missing = ""
        extra = ""
        count = split(incs[n], t, " ")
        for (i = 1; i <= count; i++) if (!allows(n, t[i]) && !(isViews && allows(parent, t[i]))) missing = missing " " t[i]
        count = split(own[n], t, " ")
        for (i = 1; i <= count; i++) if (t[i] ~ /\/$/ ? !((n, t[i]) in layerUsed) : !((n, t[i]) in inc)) extra = extra " " t[i]
        if (missing != "") printf "%s: its sources include what its README does not list:%s\n", n, missing
        if (extra != "") printf "%s: its README lists what its sources do not include:%s\n", n, extra
      }
    }' "$nodes" "$actual" "$lists" | sort
}

for layer in Shared Platform Mac; do
  cycles=$(area_edges "$layer" | area_cycles)
  [ -n "$cycles" ] && report "the area folders of $layer/ include each other in a cycle" "$cycles"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
differences=$(readme_differences)
[ -n "$differences" ] && report "an area README's \"May include\" list differs from its includes" "$differences"
exit $fail
