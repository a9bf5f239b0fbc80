#!/usr/bin/env bash
# Guards against a Debian package that does not stand on its own: control fields that do not declare
# what the program needs, files missing from it or carried over from the build, a desktop entry or
# metainfo that desktops and software centres reject, and a program that looks for its strings anywhere
# but under its own prefix. Builds the package from the built tree (nothing is compiled) into a folder
# of its own, so it runs beside every other test.
# Usage: DebianPackage.sh BUILD_DIR SOURCE_DIR VERSION BUILD_NUMBER
set -euo pipefail
build=$1 source=$2 version=$3 build_number=$4

if ! command -v dpkg-deb >/dev/null; then
  echo "dpkg-deb is missing: the Debian package is not checked here"
  exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/kelmora-debian-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

if ! cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  echo "FAIL: cpack could not build the package" >&2
  exit 1
fi
arch=$(dpkg --print-architecture)
deb=$work/out/kelmora_${version}-${build_number}_${arch}.deb
if [[ ! -f $deb ]]; then
  ls -l "$work/out" >&2
  echo "FAIL: no $(basename "$deb")" >&2
  exit 1
fi

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
names() { field "$1" | tr ',' '\n' | sed 's/(.*//; s/[[:space:]]//g' | sed '/^$/d'; }
[[ $(field Package) == kelmora ]] || fail "Package: $(field Package)"
[[ $(field Version) == "${version}-${build_number}" ]] || fail "Version: $(field Version)"
[[ $(field Architecture) == "$arch" ]] || fail "Architecture: $(field Architecture)"
[[ $(field Section) == graphics ]] || fail "Section: $(field Section)"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^\>]+@[^\>]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
[[ -n $(field Description) ]] || fail "no Description"
# exiftool is run by path; the others come from the shared libraries the program links (the Avahi
# client for discovery, Qt, libvips and the C library), so they show that dpkg-shlibdeps ran.
depends=$(names Depends)
for needed in libimage-exiftool-perl libavahi-client3 libavahi-common3 libqt6widgets6 libvips42 libc6; do
  grep -qx "$needed" <<<"$depends" || fail "Depends lacks $needed: $(field Depends)"
done
grep -qx avahi-daemon <<<"$(names Recommends)" || fail "Recommends lacks avahi-daemon: $(field Recommends)"

# Every file, and nothing else (no test program, no build leftovers).
expected=(
  ./usr/bin/kelmora
  ./usr/share/applications/app.kelmora.mac.desktop
  ./usr/share/metainfo/app.kelmora.mac.metainfo.xml
  ./usr/share/icons/hicolor/scalable/apps/app.kelmora.mac.svg
  ./usr/share/man/man1/kelmora.1.gz
  ./usr/share/doc/kelmora/copyright
  ./usr/share/doc/kelmora/changelog.Debian.gz
)
for size in 16 32 48 64 128 256; do
  expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/app.kelmora.mac.png")
done
for table in "$source"/resources/strings/*.json; do
  expected+=("./usr/share/kelmora/strings/$(basename "$table")")
done
printf '%s\n' "${expected[@]}" | sort >"$work/expected"
dpkg-deb --fsys-tarfile "$deb" | tar -tv | awk '$1 !~ /^d/ {print $6}' | sort >"$work/packaged"
diff -u "$work/expected" "$work/packaged" >&2 || fail "the package's files differ from the list (- expected, + packaged)"
if dpkg-deb --fsys-tarfile "$deb" | tar -tv | awk '{print $2}' | grep -vqx root/root; then
  fail "files not owned by root"
fi

dpkg-deb -x "$deb" "$work/root"
root=$work/root

# The desktop entry and the metainfo as desktops and software centres read them.
desktop=$root/usr/share/applications/app.kelmora.mac.desktop
metainfo=$root/usr/share/metainfo/app.kelmora.mac.metainfo.xml
# desktop-file-validate prints warnings too, and passes with them.
validation=$(desktop-file-validate "$desktop" 2>&1) && [[ -z $validation ]] || fail "desktop-file-validate: $validation"
validation=$(appstreamcli validate --no-net --no-color "$metainfo" 2>&1) || fail "appstreamcli validate: $validation"
exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
[[ -x $root/usr/bin/$exec_program ]] || fail "the desktop entry starts '$exec_program', which the package does not hold"
grep -q '<launchable type="desktop-id">app.kelmora.mac.desktop</launchable>' "$metainfo" ||
  fail "the metainfo does not launch the packaged desktop entry"

# The unpacked program needs nothing from the build or source tree: no run path or text naming them,
# and it answers with its version and with its strings from under its own prefix (without them "--help"
# would print its key).
if readelf -d "$root/usr/bin/kelmora" | grep -Eq 'R(UN)?PATH'; then fail "the program keeps a run path"; fi
if naming=$(grep -rlF -e "$build" -e "$source" "$root"); then fail "files naming the build or source tree: $naming"; fi
program() { env -u KELMORA_STRINGS_DIR -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/kelmora" "$@"; }
answer=$(program --version 2>&1) || fail "--version failed: $answer"
[[ $(head -n 1 <<<"$answer") == "Kelmora ${version} (${build_number})" ]] || fail "--version answered: $answer"
answer=$(program --help 2>&1) || fail "--help failed: $answer"
[[ $answer == "Usage: kelmora "* ]] || fail "--help answered: $answer"

if ((failures > 0)); then
  exit 1
fi
echo "kelmora_${version}-${build_number}_${arch}.deb: control fields, files, desktop entry, metainfo and the unpacked program hold"
