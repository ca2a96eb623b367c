#!/usr/bin/env bash
# Velatone idle at its main window in an X server of its own (Xvfb): the
# resident memory (goal: under 40 MB) and the processor time it takes while
# it waits (goal: under 2 % of a core). Status 1 when a goal is missed.
#   bench/idle_window.sh [path of velatone]   (default build/velatone)
# SOUND_SERVER=pulse or pipewire: both sound devices open on a private
# server of that kind (tests/pc/host/sdl/sound_server.sh), a null sink and
# a source of its monitor, as through a real desktop's sound; otherwise
# SDL's dummy driver.
set -euo pipefail
bin=$(realpath "${1:-build/velatone}")
settle=${SETTLE_SECONDS:-12}   # the banner's 3 s, the round trip's burst, then 5 s idle: the devices rest
span=${SPAN_SECONDS:-5}
command -v Xvfb >/dev/null || { echo "idle_window: Xvfb is not installed"; exit 2; }
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
app= xvfb=
trap 'kill $app $xvfb 2>/dev/null || true; wait 2>/dev/null || true; "$here/tests/pc/host/sdl/sound_server.sh" stop "$work" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
sound=(SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}")
if [ -n "${SOUND_SERVER:-}" ]; then
  said=$("$here/tests/pc/host/sdl/sound_server.sh" start "$SOUND_SERVER" "$work")
  [ "$said" = ready ] || { echo "idle_window: $said"; exit 2; }
  sound=(XDG_RUNTIME_DIR="$work" VELATONE_OUTPUT=device:Cable VELATONE_INPUT=device:Cable-In)
fi
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
display=:$(head -1 "$work/display")
(cd "$work" && exec env DISPLAY="$display" VELATONE_VIDEO=sdl "${sound[@]}" "$bin" 2>"$work/stderr.txt") &
app=$!
sleep "$settle"
kill -0 $app 2>/dev/null || { echo "idle_window: velatone ended:"; cat "$work/stderr.txt"; exit 2; }
ticks() { awk '{print $14 + $15}' "/proc/$app/stat"; }
hz=$(getconf CLK_TCK)
t0=$(ticks); sleep "$span"; t1=$(ticks)
rss_kb=$(awk '/^VmRSS:/ {print $2}' "/proc/$app/status")
rss_mb=$(awk -v k="$rss_kb" 'BEGIN {printf "%.1f", k / 1024}')
cpu=$(awk -v d=$((t1 - t0)) -v hz="$hz" -v s="$span" 'BEGIN {printf "%.2f", 100 * d / hz / s}')
echo "idle at the main window (${SOUND_SERVER:-no sound server}): resident ${rss_mb} MB (goal under 40), processor ${cpu} % of a core over ${span} s (goal under 2)"
awk -v r="$rss_kb" -v c="$cpu" 'BEGIN {exit !(r < 40 * 1024 && c < 2)}'
