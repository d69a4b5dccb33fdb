#!/usr/bin/env bash
# Rasterises the drawings under tools/artwork/bitmaps/ into the PNG resources, with the contact
# sheet tool (build it first: ninja -C build lurvex_contact_sheet). Run after generate_artwork.py;
# then rebuild so that the new PNGs are embedded.
set -euo pipefail
cd "$(dirname "$0")/../.."
TOOL=${TOOL:-build/lurvex_contact_sheet}
for svg in tools/artwork/bitmaps/packs/*.svg; do
    "$TOOL" --rasterise "$svg" "src/resources/packs/$(basename "${svg%.svg}").png" 1600 444
done
for svg in tools/artwork/bitmaps/images/*.svg; do
    "$TOOL" --rasterise "$svg" "src/resources/images/$(basename "${svg%.svg}").png" 512 384
done
