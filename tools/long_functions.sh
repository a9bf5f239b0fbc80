#!/usr/bin/env bash
# Lists the functions of the application and its tools (Mac/, Platform/, Shared/, tools/) longer than a
# limit, as Universal Ctags finds their first and last lines; the count is the last line.
# Usage: tools/long_functions.sh [tree] [limit]   (default: this tree, 100 lines)
set -uo pipefail
cd "${1:-$(dirname "$0")/..}" || exit 2
limit=${2:-100}
command -v ctags >/dev/null || { echo "needs Universal Ctags (ctags)" >&2; exit 2; }
ctags -R --languages=C++ --kinds-C++=f --fields=+ne --output-format=json -f - Mac Platform Shared tools 2>/dev/null |
  python3 -c '
import json, sys
limit = int(sys.argv[1])
rows = [json.loads(line) for line in sys.stdin if line.startswith("{")]
long = sorted((r["end"] - r["line"] + 1, r["path"], r["line"], r["name"])
              for r in rows if "end" in r and r["end"] - r["line"] + 1 > limit)
for lines, path, line, name in reversed(long):
    print(f"{lines} lines  {path}:{line}  {name}")
print(len(long))
' "$limit"
