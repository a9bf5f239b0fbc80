#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what clang-format makes of it (`make format` fixes it).
set -euo pipefail
cd "$(dirname "$0")/.."
files=$(git ls-files -co --exclude-standard -- '*.cpp' '*.hpp' 2>/dev/null || find Shared Platform Mac tests bench tools -name '*.[ch]pp')
[ -z "$files" ] && exit 0
echo "$files" | xargs clang-format --dry-run -Werror
