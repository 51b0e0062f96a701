#!/usr/bin/env bash
# Renders the icon theme's PNGs from the one drawing, velmora.svg, into
# OUT_DIR/<N>x<N>/apps/velmora.png (OUT_DIR defaults to the committed
# hicolor folder beside this script). Run it after editing the drawing and
# commit the PNGs; tools/check-install.sh fails when they are out of date.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="${1:-$here/hicolor}"
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "$out/${size}x${size}/apps"
  rsvg-convert -w "$size" -h "$size" "$here/hicolor/scalable/apps/velmora.svg" \
    -o "$out/${size}x${size}/apps/velmora.png"
done
