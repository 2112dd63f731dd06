#!/usr/bin/env bash
# Installs what is missing, builds, and plays the bundled demo game.
# With a display the demo opens in its window; without one it plays headless
# and writes its screenshots and a trace of every tag it ran (demo.log) into
# demo-shots/ (or the folder given as $1, relative to the current folder).
# It fails when they cannot be written.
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
# The demo ships without debug mode, and the engine logs nothing without it:
# the headless play runs a copy (in the shots folder) whose system.ini turns
# on debug mode with every trace line, so demo.log tells what the game did.
# The timeline saves a game: into the shots folder, not the player's saves.
rm -rf "$shots/game"
cp -R "$game" "$shots/game"
sed -i 's/^\[WINDOWS\]\r\?$/[WINDOWS]\nDEBUG_MODE=1\nDEBUG_LEVEL=3/' "$shots/game/system.ini"
game="$shots/game"
args=(--headless --fixed-clock --frames "${VELKORA_DEMO_FRAMES:-2150}" --log "$shots/demo.log"
      --save-dir "$shots/saves")
if [[ -f "$timeline" ]]; then
  # The timeline names screenshots relative to the shots folder.
  sed "s#@SHOTS@#$shots#g" "$timeline" > "$shots/demo.timeline"
  args+=(--input "$shots/demo.timeline")
fi
# The trace goes to demo.log only, not to the terminal as well.
"$engine" "${args[@]}" "$game" >/dev/null
echo "demo: played headless; log and screenshots in $shots"
