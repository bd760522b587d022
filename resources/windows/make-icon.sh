#!/usr/bin/env bash
# Draws tallyport.ico (needs ImageMagick): a sheet of ledger rows, each ending in the two cells
# that tallyport appends, green for income and red for outgo. Sizes 16 to 256 pixels.
set -euo pipefail
cd "$(dirname "$0")"

rows=()
for top in 70 110 150 190; do
    bottom=$((top + 22))
    rows+=(-fill '#9aa5ad' -draw "rectangle 52,$top 128,$bottom"
        -fill '#2e9e4f' -draw "rectangle 138,$top 164,$bottom"
        -fill '#d64541' -draw "rectangle 174,$top 200,$bottom")
done
convert -size 256x256 xc:none \
    -fill '#1f5f8b' -draw 'roundrectangle 12,12 244,244 40,40' \
    -fill white -draw 'roundrectangle 36,32 220,228 14,14' \
    -fill '#1f5f8b' -draw 'rectangle 52,44 200,58' \
    "${rows[@]}" \
    -strip -depth 8 -define icon:auto-resize=256,48,32,24,16 tallyport.ico
