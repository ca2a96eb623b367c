#!/usr/bin/env bash
# The tone through a private sound server (tests/pc/host/sdl/sound_server.sh)
# for a minute, as the sound-server scenarios play it (tone_scenario.sh):
# its pitch recorded from the sink's monitor against the chip's own
# recording (goal: within 20 ppm), and its silent runs and jumps (goal:
# none). Status 1 when a goal is missed, 2 when it cannot run.
#   bench/tone_pitch.sh [path of velatone] [build folder]   (default build/velatone, build)
# SOUND_SERVER=pulse (default) or pipewire; LOAD=1 keeps every core busy
# at the lowest priority for the whole run; SECONDS_PLAYED=60.
set -uo pipefail
bin=$(realpath "${1:-build/velatone}")
build=$(realpath "${2:-$(dirname "$bin")}")
kind=${SOUND_SERVER:-pulse}
secs=${SECONDS_PLAYED:-60}
here=$(cd "$(dirname "$0")/.." && pwd)
probe=$build/tests/pc/host/sdl/tone_probe
[ -x "$probe" ] || { echo "tone_pitch: $probe is not built"; exit 2; }
for t in Xvfb xdotool; do command -v $t >/dev/null || { echo "tone_pitch: $t is not installed"; exit 2; }; done
server=$(mktemp -d /tmp/velatone-pitch-XXXXXX)
out=$(mktemp -d)
busy=()
trap 'for p in "${busy[@]}"; do kill "$p" 2>/dev/null; done; "$here/tests/pc/host/sdl/sound_server.sh" stop "$server" >/dev/null 2>&1; rm -rf "$server" "$out"' EXIT
said=$("$here/tests/pc/host/sdl/sound_server.sh" start "$kind" "$server")
[ "$said" = ready ] || { echo "tone_pitch: $said"; exit 2; }
load="idle"
if [ -n "${LOAD:-}" ]; then
  for _ in $(seq "$(nproc)"); do
    timeout $((secs + 30)) nice -n 19 sh -c 'while :; do :; done' >/dev/null 2>&1 &
    busy+=($!)
  done
  load="every core busy"
fi
done=$("$here/tests/pc/host/sdl/tone_scenario.sh" "$bin" "$server" "$out" "$secs" 2>&1)
[ "$done" = done ] || { echo "tone_pitch: the scenario did not run: $done"; exit 2; }
[ -n "${KEEP:-}" ] && cp "$out"/*.wav "$out"/stderr.txt "$KEEP"/ 2>/dev/null
report=$("$probe" "$out/played.wav" "$out/chip.wav")
echo "tone through $kind, $load, $secs s:"
echo "$report" | sed 's/^/  /'
grep -E "round trip|skipped" "$out/stderr.txt" | sed 's/^/  /'
ppm=$(echo "$report" | awk '/^pitch:/ {print $2}')
faults=$(echo "$report" | awk '/^played:/ {for (i = 1; i <= NF; ++i) if ($i == "silent" || $i == "jumps") s += $(i - 1)} END {print s + 0}')
awk -v p="$ppm" -v f="$faults" 'BEGIN {if (p < 0) p = -p; exit !(p != "" && p < 20 && f == 0)}'
