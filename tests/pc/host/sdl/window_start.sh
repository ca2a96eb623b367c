# Sourced by the sound-server scenarios: an X server of their own and the
# program's window in it. Needs pids=() and a cleanup trap already set.
# start_xvfb: DISPLAY set, or "Xvfb did not start" and the script ends.
start_xvfb() {
  Xvfb -displayfd 5 -screen 0 1600x1200x24 -nolisten tcp -noreset 5>display.txt >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [ -s display.txt ] && break; sleep 0.05; done
  [ -s display.txt ] || { echo "Xvfb did not start"; exit 0; }
  export DISPLAY=:$(head -n 1 display.txt)
}
# find_window: wid set to the program's window, or "no window" and the
# script ends.
find_window() {
  wid=
  for _ in $(seq 100); do
    wid=$(xdotool search --onlyvisible --name '^Velatone' 2>/dev/null | head -n 1)
    [ -n "$wid" ] && break
    sleep 0.1
  done
  [ -n "$wid" ] || { echo "no window: $(cat stderr.txt)"; exit 0; }
}
# wait_rest: until the program's sound devices rest while it idles (the
# capture's thread gone, the output's another than at the start), 20 s at
# most; the threads at the start (call note_start first) and then in
# threads_start.txt and threads_rest.txt.
note_start() { cat /proc/"$app"/task/*/comm >threads_start.txt 2>/dev/null; }
wait_rest() {
  local out
  out=$(grep SDLAudioP threads_start.txt)
  for _ in $(seq 200); do
    cat /proc/"$app"/task/*/comm >threads_rest.txt 2>/dev/null
    if ! grep -q SDLAudioC threads_rest.txt && ! grep -qx "$out" threads_rest.txt; then return 0; fi
    sleep 0.1
  done
}
