#!/usr/bin/env bash
# Renders every picture of the game from the sources in this folder into res/.
# Needs rsvg-convert (librsvg2-bin) and python3. Run from anywhere.
set -euo pipefail

art="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
res="$(cd "$art/../.." && pwd)/res"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

svg() { rsvg-convert --format=png "$@"; }

mkdir -p "$res/gui" "$res/bg"
for sprite in rowcraft speedup rock sizumi soul01 gauge; do
    svg "$art/$sprite.svg" -o "$res/gui/$sprite.png"
done

python3 "$art/tiles.py" "$work"
for tile in cloud01 surface01; do
    svg "$work/$tile.svg" -o "$res/bg/$tile.png"
done

# The two smallest icons come from a drawing made for a 16 px grid.
icons="$res/icons/hicolor"
for size in 16 32 48 64 128 256; do
    source="$art/icon.svg"
    [ "$size" -le 32 ] && source="$art/icon-small.svg"
    mkdir -p "$icons/${size}x${size}/apps"
    svg -w "$size" -h "$size" "$source" -o "$icons/${size}x${size}/apps/rowcraft.png"
done
mkdir -p "$icons/scalable/apps"
cp "$art/icon.svg" "$icons/scalable/apps/rowcraft.svg"
