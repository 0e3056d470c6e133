#!/bin/sh
# Runs APP in a window and destroys the window from another client, as a window manager's
# destroy does, without a close request:
#   window_destroyed.sh APP   (on an X display: run it under xvfb-run)
# The app's output and status are this script's.
app=$1
"$app" --window &
pid=$!
window=$(xdotool search --sync --name '^quill$' | head -n 1)
sleep 0.5
xdotool windowclose "$window"
wait "$pid"
