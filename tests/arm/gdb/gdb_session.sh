#!/bin/sh
# A debugging session with the real client: the runner waits for it on a port of its choosing,
# gdb-multiarch runs COMMANDS against it in batch mode, then every PATTERN (an extended regex)
# must show in what the debugger and the run printed, and the run must end with STATUS.
#   gdb_session.sh RUNNER ELF COMMANDS WORK STATUS [PATTERN...] [-- RUNNER OPTIONS...]
# With SAME_TRACE=1 the run traces into WORK, and runs again without the debugger: the two
# traces must be the same, byte for byte. Every process runs under a time limit, so a session
# that goes wrong fails instead of hanging.
set -u
runner=$1 elf=$2 commands=$3 work=$4 status=$5
shift 5
if [ ! -f "$elf" ]; then
  [ -n "${QUILL_REQUIRE_ARM:-}" ] && { echo "$elf is missing: the arm build did not produce it"; exit 1; }
  echo "SKIPPED: the arm build is absent ($elf); build the arm preset to run this test"
  exit 0
fi
command -v gdb-multiarch >/dev/null || { echo "gdb-multiarch is missing (make deps installs it)"; exit 1; }
rm -rf "$work" && mkdir -p "$work"
: >"$work/patterns"
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  printf '%s\n' "$1" >>"$work/patterns"
  shift
done
[ $# -gt 0 ] && shift
trace=
[ "${SAME_TRACE:-}" = 1 ] && trace="--trace"

# The runner's error output comes through a pipe, so its first lines (the port) are read as they
# come; the rest is copied out once the port is known.
mkfifo "$work/errors"
if [ -n "$trace" ]; then
  timeout 150 "$runner" "$elf" --gdb 0 $trace "$work/debugged.trace" "$@" >"$work/run.out" 2>"$work/errors" &
else
  timeout 150 "$runner" "$elf" --gdb 0 "$@" >"$work/run.out" 2>"$work/errors" &
fi
pid=$!
exec 3<"$work/errors"
port=
while IFS= read -r line <&3; do
  printf '%s\n' "$line" >>"$work/run.err"
  port=$(printf '%s\n' "$line" | sed -n 's/.*waiting for the debugger on 127\.0\.0\.1:\([0-9]*\):.*/\1/p')
  [ -n "$port" ] && break
done
cat <&3 >>"$work/run.err" &
if [ -z "$port" ]; then
  wait "$pid"
  echo "the runner never waited for the debugger:"; cat "$work/run.err"
  exit 1
fi
timeout 120 gdb-multiarch -batch -nx -ex "set pagination off" -ex "set confirm off" \
  -ex "target remote 127.0.0.1:$port" -x "$commands" "$elf" >"$work/gdb.out" 2>&1
wait "$pid"
got=$?
wait
echo "--- gdb:"; cat "$work/gdb.out"
echo "--- the run:"; cat "$work/run.out" "$work/run.err"
cat "$work/gdb.out" "$work/run.out" "$work/run.err" >"$work/all"
failed=0
if [ "$got" != "$status" ]; then
  echo "FAILED: the run ended with status $got, not $status"
  failed=1
fi
while IFS= read -r pattern; do
  grep -Eq -- "$pattern" "$work/all" || { echo "FAILED: nothing matches: $pattern"; failed=1; }
done <"$work/patterns"
if [ -n "$trace" ]; then
  timeout 150 "$runner" "$elf" --trace "$work/plain.trace" "$@" >/dev/null 2>&1
  if ! cmp "$work/plain.trace" "$work/debugged.trace"; then
    echo "FAILED: the trace differs with the debugger attached"
    diff "$work/plain.trace" "$work/debugged.trace" | head -n 20
    failed=1
  fi
fi
exit "$failed"
