#!/usr/bin/env bash
# A private sound server for the scenario tests, set up as a user loops a
# server's output back into its input: a 48 kHz null sink "cable" and a
# remap source "cable_in" of its monitor (SDL lists no monitor sources).
#   sound_server.sh start pulse|pipewire DIR   prints "ready" or why it cannot
#   sound_server.sh stop DIR                   ends what start started
# Everything lives in DIR (the server's XDG_RUNTIME_DIR and HOME); the
# clients find the server there through XDG_RUNTIME_DIR=DIR.
set -u
cmd=$1
if [ "$cmd" = stop ]; then
  dir=$2
  for f in "$dir"/*.pid; do
    [ -f "$f" ] || continue
    pid=$(cat "$f")
    kill "$pid" 2>/dev/null
    for _ in $(seq 20); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    kill -9 "$pid" 2>/dev/null
    rm -f "$f"
  done
  exit 0
fi
kind=$2 dir=$3
mkdir -p "$dir"
export XDG_RUNTIME_DIR=$dir HOME=$dir
unset PULSE_SERVER DBUS_SESSION_BUS_ADDRESS PIPEWIRE_REMOTE
need() { command -v "$1" >/dev/null 2>&1 || { echo "$1 is not installed"; exit 0; }; }
need pactl
need pacat
need parec
wait_server() {
  for _ in $(seq 100); do pactl info >/dev/null 2>&1 && return 0; sleep 0.05; done
  return 1
}
case "$kind" in
  pulse)
    need pulseaudio
    # -n: no default script, so nothing of the machine's own set-up;
    # suspend-on-idle as a desktop loads it, so the sink is idle at first.
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --system=no --disallow-exit --log-target=stderr \
      -L module-native-protocol-unix -L module-suspend-on-idle >"$dir/server.log" 2>&1 &
    echo $! >"$dir/pulseaudio.pid"
    wait_server || { echo "pulseaudio does not start: $(tail -n 3 "$dir/server.log" | tr '\n' ' ')"; exit 0; }
    ;;
  pipewire)
    need pipewire
    need wireplumber
    need pipewire-pulse
    need dbus-daemon
    # The session manager wants a session bus; a private one.
    dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$dir/bus" 4>"$dir/dbus.pid" \
      >/dev/null 2>&1 || { echo "no session bus starts"; exit 0; }
    export DBUS_SESSION_BUS_ADDRESS=$(cat "$dir/bus")
    pipewire >"$dir/server.log" 2>&1 &
    echo $! >"$dir/pipewire.pid"
    for _ in $(seq 100); do [ -S "$dir/pipewire-0" ] && break; sleep 0.05; done
    [ -S "$dir/pipewire-0" ] || { echo "pipewire does not start: $(tail -n 3 "$dir/server.log" | tr '\n' ' ')"; exit 0; }
    wireplumber >"$dir/wireplumber.log" 2>&1 &
    echo $! >"$dir/wireplumber.pid"
    pipewire-pulse >"$dir/pulse.log" 2>&1 &
    echo $! >"$dir/pipewire-pulse.pid"
    wait_server || { echo "pipewire-pulse does not start: $(tail -n 3 "$dir/pulse.log" | tr '\n' ' ')"; exit 0; }
    ;;
  *) echo "usage: sound_server.sh start pulse|pipewire DIR | stop DIR" >&2; exit 2 ;;
esac
# The user's own steps: a null sink, its monitor as a capture source.
pactl load-module module-null-sink sink_name=cable rate=48000 \
  sink_properties=device.description=Cable >/dev/null 2>&1 || { echo "no null sink: $(pactl info 2>&1 | head -1)"; exit 0; }
pactl load-module module-remap-source source_name=cable_in master=cable.monitor \
  source_properties=device.description=Cable-In >/dev/null 2>&1 || { echo "no remap source"; exit 0; }
pactl set-default-sink cable >/dev/null 2>&1
pactl set-default-source cable_in >/dev/null 2>&1
for _ in $(seq 100); do pactl list short sources 2>/dev/null | grep -q cable_in && break; sleep 0.05; done
echo ready
