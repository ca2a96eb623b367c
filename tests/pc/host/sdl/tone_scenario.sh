#!/usr/bin/env bash
# The tone through a sound server as a user plays it: velatone in a window
# of its own X server (Xvfb), both sound devices named, the tone switched
# on with Enter once the main window is up, and the server's monitor of
# the sink recorded meanwhile; then, as the control, a plain pacat client
# plays source.wav on the same sink while it is recorded again.
#   tone_scenario.sh VELATONE SERVER_DIR OUT_DIR SECONDS [NAME=VALUE ...]
# Writes into OUT_DIR: played.wav (the monitor during the tone), chip.wav
# (the chip's own recording), stderr.txt, and control.wav when
# OUT_DIR/source.wav exists. Prints "done" or what went wrong.
# With STALL_MS set, the oscilloscope (Alt-O) reads the input, and the
# server is stopped for that long in the middle of the tone, as a server
# starved of the processor would stall.
# With REST set, the tone is switched on only once the program's sound
# devices rest while it idles (wait_rest), so it plays through them woken.
set -u
bin=$1 server=$2 out=$3 secs=$4
shift 4
for a in "$@"; do case "$a" in STALL_MS=*) STALL_MS=${a#STALL_MS=} ;; REST=*) REST=${a#REST=} ;; esac; done
export XDG_RUNTIME_DIR=$server
unset PULSE_SERVER
cd "$out" || exit 1
rm -f played.wav chip.wav control.wav stderr.txt threads_*.txt
pids=()
cleanup() { for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done; }
trap cleanup EXIT
. "$(dirname "$0")/window_start.sh"
start_xvfb
pactl list short sinks >sinks_before.txt 2>&1
env VELATONE_VIDEO=sdl "VELATONE_OUTPUT=device:Cable" "VELATONE_INPUT=device:Cable-In" \
  VELATONE_RECORD=chip.wav "$@" "$bin" >stdout.txt 2>stderr.txt &
app=$!
pids+=($app)
find_window
note_start
sleep 4  # the banner
[ -n "${REST:-}" ] && wait_rest  # the tone wakes the devices
xdotool windowfocus --sync "$wid" key Return >/dev/null 2>&1
sleep 0.5
timeout $((secs + 5)) parec --latency-msec=20 -d cable.monitor --channels=1 --format=s16le --rate=48000 \
  --file-format=wav played.wav &
rec=$!
if [ -n "${STALL_MS:-}" ]; then
  xdotool windowfocus --sync "$wid" key alt+o >/dev/null 2>&1
  sleep $((secs / 2))
  for f in "$server"/pulseaudio.pid "$server"/pipewire.pid "$server"/pipewire-pulse.pid; do
    [ -f "$f" ] && kill -STOP "$(cat "$f")"
  done
  sleep "$(awk -v ms="$STALL_MS" 'BEGIN {print ms / 1000}')"
  for f in "$server"/pulseaudio.pid "$server"/pipewire.pid "$server"/pipewire-pulse.pid; do
    [ -f "$f" ] && kill -CONT "$(cat "$f")"
  done
  sleep $((secs - secs / 2))
else
  sleep "$secs"
fi
kill -INT $rec; wait $rec
kill -TERM $app
for _ in $(seq 40); do kill -0 $app 2>/dev/null || break; sleep 0.05; done
if [ -f source.wav ]; then
  timeout 20 parec --latency-msec=20 -d cable.monitor --channels=1 --format=s16le --rate=48000 --file-format=wav control.wav &
  rec=$!
  sleep 0.3
  timeout 20 pacat -d cable --file-format=wav source.wav
  sleep 0.3
  kill -INT $rec; wait $rec
fi
echo done
