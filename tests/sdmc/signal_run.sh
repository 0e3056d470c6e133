#!/bin/sh
# Starts a run with its temporary card under TMPDIR, waits until the app has made /ready on
# the card, sends the run SIGNAL and waits for its end:
#   signal_run.sh SIGNAL TMPDIR COMMAND...
# The run's status is this script's: 128 + the signal's number when the signal ended it.
# The run starts with SIGINT and SIGQUIT as a terminal would start it: a shell without job
# control starts a background command with both ignored.
sig=$1
export TMPDIR="$2"
shift 2
env --default-signal=INT,QUIT "$@" &
pid=$!
tries=0
until ls "$TMPDIR"/quill-sdmc-*/ready >/dev/null 2>&1; do
  tries=$((tries + 1))
  if [ "$tries" -gt 1200 ]; then
    kill -KILL "$pid"
    echo "the app never made /ready"
    exit 99
  fi
  sleep 0.1
done
kill -"$sig" "$pid"
wait "$pid"
