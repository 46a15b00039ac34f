#!/bin/sh
# README's Layout against the build's own list of layers (layers.txt, written
# by CMake from the layers it defines): the block of layers in the Layout
# names every layer, from the ground up, with the layers it uses, as the build
# links them. Spacing is free; names and their order are not.
set -eu
readme=$1
layers=$2

# The first fenced block of the Layout section, less its heading line.
listed=$(awk '
    /^## / { in_layout = ($0 == "## Layout") }
    in_layout && /^```/ { if (in_block) exit; in_block = 1; next }
    in_block { print }
' "$readme" | tail -n +2 | sed 's/^ *//; s/ *$//; s/  */ /g')
built=$(sed 's/^ *//; s/ *$//; s/  */ /g' "$layers")

if [ "$listed" != "$built" ]; then
    echo "README's Layout does not list the layers as the build has them."
    echo "--- the build ($layers)"
    echo "$built"
    echo "--- README's Layout"
    echo "$listed"
    exit 1
fi
echo "README's Layout lists the $(echo "$built" | wc -l) layers as the build has them"
