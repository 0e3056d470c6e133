#!/bin/sh
# Taps keys in the window of a running app, each press and release well inside one frame:
#   window_taps.sh APP OUT TAPS   (on an X display: run it under xvfb-run)
# APP runs with --window, its output going to OUT; once its window shows, TAPS taps of X (the
# A button) go to it a tenth of a second apart, once the app has had a second to start,, then one of Return (START). The app's status
# is this script's.
app=$1
out=$2
taps=$3
"$app" --window >"$out" 2>&1 &
pid=$!
window=$(xdotool search --sync --name '^quill$' | head -n 1)
xdotool windowfocus --sync "$window"
# The window opens before the app starts; a tap before its first scan is the app's to miss.
sleep 1
i=0
while [ "$i" -lt "$taps" ]; do
  xdotool keydown x keyup x
  sleep 0.1
  i=$((i + 1))
done
xdotool keydown Return keyup Return
wait "$pid"
