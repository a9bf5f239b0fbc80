#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the application need.
# Idempotent: packages already present are skipped, so a second run is quick.
set -euo pipefail

packages=(
  g++ cmake ninja-build ccache pkg-config git
  qt6-base-dev qt6-multimedia-dev libgl-dev libxkbcommon-dev
  libssl-dev openssl libasio-dev nlohmann-json3-dev libsimdjson-dev libicu-dev libfmt-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libvips-dev libvips-tools libraw-dev libheif-dev libheif-examples libexiv2-dev libwebp-dev webp liblcms2-dev
  libavahi-client-dev avahi-daemon avahi-utils dbus libdbus-1-dev libglib2.0-bin
  libgphoto2-dev libudev-dev libavformat-dev libavcodec-dev libswscale-dev libavutil-dev libcurl4-openssl-dev
  libimage-exiftool-perl imagemagick ffmpeg xvfb x11-xkb-utils xauth iproute2 xdg-user-dirs clang-format
  clang-16 libclang-rt-16-dev
  libxkbcommon-x11-dev libglib2.0-dev shared-mime-info
  libtiff-dev libjpeg62-turbo-dev libraw-bin qrencode zbar-tools fonts-dejavu-core locales-all exiv2 libxml2-utils
  dpkg-dev file desktop-file-utils appstream
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
