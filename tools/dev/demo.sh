#!/usr/bin/env bash
# Installs what is missing, builds, and plays the bundled demo game.
# With a display the demo opens in its window; without one it plays headless
# and writes its screenshots into demo-shots/ (or the folder given as $1).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
"$root/tools/dev/install-deps.sh"
dir=$("$root/tools/dev/build.sh")

game="$root/examples/demo"
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  exec "$dir/velkora" "$game"
fi
shots=${1:-"$root/demo-shots"}
mkdir -p "$shots"
timeline="$game/demo.timeline"
args=(--headless --fixed-clock --frames 1440 --log "$shots/demo.log")
if [[ -f "$timeline" ]]; then
  # The timeline names screenshots relative to the shots folder.
  sed "s#@SHOTS@#$shots#g" "$timeline" > "$shots/demo.timeline"
  args+=(--input "$shots/demo.timeline")
fi
"$dir/velkora" "${args[@]}" "$game"
echo "demo: played headless; log and screenshots in $shots"
