#!/usr/bin/env bash
# Renders the README's pictures into docs/ with the render command of a build in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
render=build/bundle/orvane_render
# Six bands: a 24 dB/oct low cut, a low shelf, two bells (the second with dynamics), a high
# shelf and a narrow bell on the side channel.
six=(--param 5=1 --param 6=3 --param 7=30 --param 10=3
     --param 19=1 --param 20=1 --param 21=120 --param 22=3
     --param 33=1 --param 35=350 --param 36=-4 --param 37=1.5
     --param 47=1 --param 49=2500 --param 50=4 --param 54=1 --param 55=-30 --param 56=-6
     --param 61=1 --param 62=2 --param 63=9000 --param 64=3
     --param 75=1 --param 77=6000 --param 78=-5 --param 79=6 --param 81=4)
"$render" "${six[@]}" --noise docs/editor.png
"$render" --param 5=1 --param 6=3 --param 7=40 --param 10=3 --param 19=1 --param 20=1 \
  --param 21=120 --param 22=2 --param 33=1 --param 35=1000 --param 36=4 --param 40=1 \
  --param 47=1 --param 48=2 --param 49=8000 --param 50=-2 --noise --select 3 \
  --pointer 655,273 docs/editor-panel.png
"$render" --click 779,15 docs/editor-presets.png
