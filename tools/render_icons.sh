#!/usr/bin/env bash
# Renders the application icon's PNG sizes from resources/icons/kelmora.svg (ImageMagick). The PNGs are
# committed, so building needs no renderer; run this after changing the drawing.
set -euo pipefail
cd "$(dirname "$0")/../resources/icons"
for size in 16 32 48 64 128 256; do
  convert -background none -density 384 kelmora.svg -resize "${size}x${size}" -strip "PNG32:kelmora-${size}.png"
done
