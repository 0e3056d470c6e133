#!/bin/sh
# Types into the software keyboard in the window of the ask app:
#   window_typing.sh APP SCRATCH   (on an X display: run it under xvfb-run)
# "Ann" and Return for the name, Escape for the number, "pw" and Return for the password, then
# X (the A button) closes the error display. Each request's keys go once the run's trace (in
# SCRATCH) says it shows. The app's status is this script's.
app=$1
trace=$2/window_typing.trace
rm -f "$trace"
"$app" --window --trace "$trace" &
pid=$!
# Waits until the trace tells of the Nth applet showing.
shown() {
  while [ "$(grep -c -E 'note (keyboard|error display): shows' "$trace" 2>/dev/null)" -lt "$1" ]; do
    sleep 0.1
  done
}
window=$(xdotool search --sync --name '^quill$' | head -n 1)
xdotool windowfocus --sync "$window"
shown 1
xdotool type --delay 50 Ann
xdotool key Return
shown 2
xdotool key Escape
shown 3
xdotool type --delay 50 pw
xdotool key Return
shown 4
xdotool keydown x
sleep 0.1
xdotool keyup x
wait "$pid"
