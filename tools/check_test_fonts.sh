#!/usr/bin/env bash
# Checks that the tests lay text out as a bare machine does. Run by the suite, in the font configuration the
# test registration gives every test, it compares what fontconfig offers and chooses there with what it
# does in a bare machine's configuration (the system's rules, and of its fonts only the faces of
# fonts-dejavu-core, which tools/setup.sh installs): the faces, and for the generic families and the names
# the interface asks for, the face chosen and how it is rendered (hinting, antialiasing, subpixel order),
# which sets the width of every line of text. On a machine with more fonts, a configuration that let one of
# them in would fail here, as would one that leaves out the system's rules.
set -uo pipefail

if [[ -z "${FONTCONFIG_FILE:-}" ]]; then
  echo "check_test_fonts: the tests run without a font configuration of their own (FONTCONFIG_FILE)"
  exit 1
fi
faces=$(dpkg -L fonts-dejavu-core 2>/dev/null | grep -E '\.ttf$' | sort)
if [[ -z "$faces" ]]; then
  echo "check_test_fonts: fonts-dejavu-core is not installed (tools/setup.sh installs it)"
  exit 1
fi

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
{
  echo '<?xml version="1.0"?>'
  echo '<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">'
  echo '<fontconfig>'
  echo '  <include ignore_missing="yes">/etc/fonts/conf.d</include>'
  xargs -n1 dirname <<<"$faces" | sort -u | sed 's|.*|  <dir>&</dir>|'
  echo '  <selectfont><rejectfont><glob>*</glob></rejectfont><acceptfont>'
  sed 's|.*|    <glob>&</glob>|' <<<"$faces"
  echo '  </acceptfont></selectfont>'
  echo '  <cachedir>/var/cache/fontconfig</cachedir>'
  echo "  <cachedir>$folder/cache</cachedir>"
  echo '</fontconfig>'
} >"$folder/bare.conf"

# What a configuration offers and chooses, one line each.
describe() {
  FONTCONFIG_FILE=$1 fc-list : file | sed 's/: *$//' | sort | sed 's/^/face /'
  local pattern
  for pattern in sans-serif serif monospace sans-serif:bold sans-serif:weight=500 monospace:bold \
    "DejaVu Sans" Helvetica Arial "Courier New"; do
    FONTCONFIG_FILE=$1 fc-match -f "match $pattern: %{file} hintstyle=%{hintstyle} hinting=%{hinting} \
antialias=%{antialias} autohint=%{autohint} rgba=%{rgba} lcdfilter=%{lcdfilter}\n" "$pattern"
  done
}

bare=$(describe "$folder/bare.conf")
tests=$(describe "$FONTCONFIG_FILE")
if [[ "$tests" != "$bare" ]]; then
  echo "check_test_fonts: the tests' fonts ($FONTCONFIG_FILE) are not those of a bare machine:"
  diff --label "bare machine" --label tests <(echo "$bare") <(echo "$tests")
  exit 1
fi
echo "check_test_fonts: the tests' fonts are a bare machine's ($(grep -c '^face ' <<<"$tests") faces," \
  "of $(env -u FONTCONFIG_FILE fc-list : file | wc -l) on this machine)"
