#!/usr/bin/env bash
# A cable read through a sound server as a user measures one: velatone in
# a window of its own X server, both devices named, the multiplier at x32,
# the sweep step left at its default (each step waits for the round trip
# of its own accord), F7 (the reference sweep over
# F-numbers 1 to 998, 24 Hz to 24 kHz) saved
# as ref.vel, then one MultiGraph pass over the same marks saved as
# multi.vel.
#   flat_scenario.sh VELATONE SERVER_DIR OUT_DIR [STALL_MS=ms]
# With STALL_MS the server is stopped for that long 30 s into the
# MultiGraph pass, as a server starved of the processor would stall.
# Prints "done" or what went wrong; stderr.txt is the program's, and
# stderr_ref.txt what it had said when F7 was saved.
set -u
bin=$1 server=$2 out=$3
STALL_MS=
for a in "${@:4}"; do case "$a" in STALL_MS=*) STALL_MS=${a#STALL_MS=} ;; esac; done
export XDG_RUNTIME_DIR=$server
unset PULSE_SERVER
cd "$out" || exit 1
rm -f ./*.vel stderr.txt threads_*.txt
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
note_start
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
# What a sweep step waits now, as the program last said it.
step_ms() { grep -o 'each sweep step waits [0-9]* ms' stderr.txt | tail -n 1 | grep -o '[0-9]\+' || echo 100; }
# A sweep of n steps at that wait, a tenth more.
sweep_s() { echo $(($1 * ($(step_ms) + 6) * 11 / 10000)); }
# Until the file is there, at most s seconds.
wait_file() { for _ in $(seq $(($2 * 10))); do [ -f "$1" ] && return 0; sleep 0.1; done; return 1; }
sleep 4  # the banner
wait_rest  # idle, the devices rest until the tone wakes them
key 6; sleep 0.3
key F7
sleep 8  # the first step times the tone's round trip
sleep "$(sweep_s 1037)"  # 39 steps of the low end, then 998
# Saved once the sweep is over; a sweep that runs late gets 20 s more.
save_when_done() { save "$1"; wait_file "$1.vel" 5 && return 0; sleep 20; save "$1"; wait_file "$1.vel" 5; }
save_when_done ref || { echo "ref.vel was not saved"; exit 0; }
cp stderr.txt stderr_ref.txt
key alt+m
sleep 1
key Escape  # the pass finishes, then the sweep stops
if [ -n "$STALL_MS" ]; then
  sleep 30
  pid_files=("$server"/pulseaudio.pid "$server"/pipewire.pid "$server"/pipewire-pulse.pid)
  for f in "${pid_files[@]}"; do [ -f "$f" ] && kill -STOP "$(cat "$f")"; done
  sleep "$(awk -v ms="$STALL_MS" 'BEGIN {print ms / 1000}')"
  for f in "${pid_files[@]}"; do [ -f "$f" ] && kill -CONT "$(cat "$f")"; done
  sleep $(($(sweep_s 999) - 30))
else
  sleep "$(sweep_s 999)"
fi
sleep 3
save_when_done multi || { echo "multi.vel was not saved"; exit 0; }
kill -TERM $app
for _ in $(seq 40); do kill -0 $app 2>/dev/null || break; sleep 0.05; done
echo done
