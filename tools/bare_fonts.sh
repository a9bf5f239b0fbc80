#!/usr/bin/env bash
# Runs the suite with the fonts of a bare machine on a machine that has more: the faces of
# fonts-dejavu-core, the only fonts tools/setup.sh installs, and none of the others. A test that passes
# only because some other font happens to be installed (a narrower one, so that a line fits) fails here as
# it fails on a newcomer's fresh machine.
#
#   tools/bare_fonts.sh [--build DIR] [-j JOBS] [-R REGEX] [--no-install]
#
#   --build DIR    the build folder (default: build); it is built first
#   -j JOBS        tests at once (default: the processors this shell may use)
#   -R REGEX       only the tests ctest -R selects (default: all)
#   --no-install   do not install the extra fonts (fonts-urw-base35, fonts-liberation2) that make the
#                  machine unlike a bare one; by default they are installed when missing
#
# The suite's own registration sets the tests' font configuration (tests/Fixtures/Fonts/fonts.conf),
# which names the same faces, so the run passes on a tree that has it; a tree without it runs in the bare
# configuration this script exports. Exits with ctest's status.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build jobs="" regex="" install=1
while (($#)); do
  case "$1" in
    --build) build=$2; shift 2 ;;
    -j) jobs=$2; shift 2 ;;
    -R) regex=$2; shift 2 ;;
    --no-install) install=0; shift ;;
    *) echo "bare_fonts: unknown argument $1" >&2; exit 2 ;;
  esac
done
[[ -n "$jobs" ]] || jobs=$(nproc)

extra=(fonts-urw-base35 fonts-liberation2)
if ((install)); then
  missing=()
  for p in "${extra[@]}"; do
    [[ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)" == "install ok installed" ]] || missing+=("$p")
  done
  if ((${#missing[@]})); then
    sudo=""
    [[ $(id -u) -ne 0 ]] && sudo="sudo"
    echo "bare_fonts: installing ${missing[*]} so the machine has more than a bare one"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
fi

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
# A bare machine's configuration: the system's rules, and of its fonts only those of fonts-dejavu-core.
{
  echo '<?xml version="1.0"?>'
  echo '<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">'
  echo '<fontconfig>'
  echo '  <include ignore_missing="yes">/etc/fonts/conf.d</include>'
  # Listed folders are scanned whatever the globs say; a folder found inside one would be rejected by them.
  dpkg -L fonts-dejavu-core | grep -E '\.ttf$' | xargs -n1 dirname | sort -u | sed 's|.*|  <dir>&</dir>|'
  echo '  <selectfont><rejectfont><glob>*</glob></rejectfont><acceptfont>'
  dpkg -L fonts-dejavu-core | grep -E '\.ttf$' | sed 's|.*|    <glob>&</glob>|'
  echo '  </acceptfont></selectfont>'
  echo '  <cachedir>/var/cache/fontconfig</cachedir>'
  echo "  <cachedir>$folder/cache</cachedir>"
  echo '</fontconfig>'
} >"$folder/fonts.conf"

echo "bare_fonts: this machine has $(fc-list : family | sort -u | wc -l) font families;" \
  "the bare configuration has $(FONTCONFIG_FILE="$folder/fonts.conf" fc-list : family | sort -u | wc -l)"
make build BUILD_DIR="$build" JOBS="$jobs" >/dev/null
cd "$build"
FONTCONFIG_FILE="$folder/fonts.conf" ctest --output-on-failure --timeout 600 -j "$jobs" ${regex:+-R "$regex"}
