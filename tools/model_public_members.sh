#!/usr/bin/env bash
# Lists the public members of the shooting workspace model that a caller can change: data members that
# are not const (callback slots included), member functions that hand out a non-const part, and public
# writes by name (`assign`). A value held as PublishedBy is not listed: only its owner can write it.
# Usage: tools/model_public_members.sh [tree]   (default: this tree); the count is the last line.
set -uo pipefail
cd "${1:-$(dirname "$0")/..}" || exit 2
header=Mac/Workspace/ImageCaptureBackgroundShootingService.hpp
public=$(awk '/^class ImageCaptureBackgroundShootingService final/{c=1} c&&/^ public:/{p=1}
  c&&/^ (private|protected):/{p=0} c&&/^};/{c=0;p=0} p' "$header")
found=$(printf '%s\n' "$public" |
  grep -E '^  std::function<.*> \w+;$|^  [A-Za-z_][^(]*[^)] *(=[^;]*)?;$|^  [A-Za-z_:<>]+& \w+\(\)( override)? \{|^  void assign\(' |
  grep -vE '^  (const |using |static |friend |template|PublishedBy<)|= delete;$')
[ -n "$found" ] && printf '%s\n' "$found"
printf '%s\n' "$found" | grep -c . || true
