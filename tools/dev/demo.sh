#!/usr/bin/env bash
# Installs what is missing, builds, and plays the bundled demo game.
# With a display the demo opens in its window; without one it plays headless
# and writes its screenshots into demo-shots/ (or the folder given as $1,
# relative to the current folder). It fails when they cannot be written.
# VELKORA_DEMO_ENGINE names an engine to use instead of building one, and
# VELKORA_DEMO_FRAMES shortens the headless play (tests).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
engine=${VELKORA_DEMO_ENGINE:-}
if [[ -z "$engine" ]]; then
  "$root/tools/dev/install-deps.sh"
  engine="$("$root/tools/dev/build.sh")/velkora"
fi

game="$root/examples/demo"
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  exec "$engine" "$game"
fi
shots=${1:-"$root/demo-shots"}
mkdir -p "$shots/saves"
timeline="$game/demo.timeline"
# The timeline saves a game: into the shots folder, not the player's saves.
args=(--headless --fixed-clock --frames "${VELKORA_DEMO_FRAMES:-2040}" --log "$shots/demo.log"
      --save-dir "$shots/saves")
if [[ -f "$timeline" ]]; then
  # The timeline names screenshots relative to the shots folder.
  sed "s#@SHOTS@#$shots#g" "$timeline" > "$shots/demo.timeline"
  args+=(--input "$shots/demo.timeline")
fi
"$engine" "${args[@]}" "$game"
echo "demo: played headless; log and screenshots in $shots"
