#!/usr/bin/env bash
# Keeps the dependency direction Shared <- Platform <- Mac services <- Mac views <- App.
set -uo pipefail
cd "$(dirname "$0")/.."
fail=0
report() { echo "layer rule broken: $1"; echo "$2"; fail=1; }

hits=$(grep -rnE '#include *[<"](Platform/|Mac/|Q[A-Za-z]+|qt)' Shared 2>/dev/null)
[ -n "$hits" ] && report "Shared/ includes Platform, Mac or Qt" "$hits"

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
exit $fail
