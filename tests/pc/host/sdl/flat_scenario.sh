#!/usr/bin/env bash
# A cable read through a sound server as a user measures one: velatone in
# a window of its own X server, both devices named, the multiplier at x32,
# the sweep step left at its default (each step waits for the round trip
# of its own accord), F7 (the reference sweep over
# F-numbers 1 to 998, 24 Hz to 24 kHz) saved
# as ref.vel, then one MultiGraph pass over the same marks saved as
# multi.vel.
#   flat_scenario.sh VELATONE SERVER_DIR OUT_DIR
# Prints "done" or what went wrong; stderr.txt is the program's.
set -u
bin=$1 server=$2 out=$3
export XDG_RUNTIME_DIR=$server
unset PULSE_SERVER
cd "$out" || exit 1
rm -f ./*.vel stderr.txt
pids=()
cleanup() { for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done; }
trap cleanup EXIT
. "$(dirname "$0")/window_start.sh"
start_xvfb
env VELATONE_VIDEO=sdl "VELATONE_OUTPUT=device:Cable" "VELATONE_INPUT=device:Cable-In" "$bin" \
  >stdout.txt 2>stderr.txt &
app=$!
pids+=($app)
find_window
key() { xdotool windowfocus --sync "$wid" key "$@" >/dev/null 2>&1; }
# A screen pixel's middle at twice the size.
click() {
  xdotool mousemove --window "$wid" $((2 * $1 + 1)) $((2 * $2 + 1)) >/dev/null 2>&1
  sleep 0.1
  xdotool click 1 >/dev/null 2>&1
}
# The Graph window's "S", its field, the name, Enter; then closed again.
save() {
  key F9; sleep 0.7
  click 10 168; sleep 0.4
  click 20 166; sleep 0.2
  xdotool type --delay 30 "$1" >/dev/null 2>&1
  key Return; sleep 0.7
  key Escape; sleep 0.5
}
# Until the file is there, at most s seconds.
wait_file() { for _ in $(seq $(($2 * 10))); do [ -f "$1" ] && return 0; sleep 0.1; done; return 1; }
sleep 4  # the banner
key 6; sleep 0.3
key F7
sleep 110  # 998 steps of the round trip, some 60 to 90 ms each
save ref
wait_file ref.vel 5 || { echo "ref.vel was not saved"; exit 0; }
key alt+m
sleep 1
key Escape  # the pass finishes, then the sweep stops
sleep 110
sleep 3
save multi
wait_file multi.vel 5 || { echo "multi.vel was not saved"; exit 0; }
kill -TERM $app
for _ in $(seq 40); do kill -0 $app 2>/dev/null || break; sleep 0.05; done
echo done
