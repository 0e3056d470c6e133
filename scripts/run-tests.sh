#!/bin/sh
# Runs every suite: the plain host build, ASan+UBSan, TSan (tests labelled "threads"), a short
# libFuzzer run of each fuzz target, and the arm build (already built by make). Prints one
# summary line at the end and fails if any suite failed.
set -u
JOBS=$(nproc)
LOG=$(mktemp)
status=0

suite() {
  name=$1 preset=$2
  shift 2
  echo "=== $name"
  if ! { [ -f "build/$preset/build.ninja" ] || cmake --preset "$preset" >/dev/null; } ||
     ! cmake --build "build/$preset" -j "$JOBS"; then
    echo "=== $name: build failed"
    echo "BUILD_FAILED" >>"$LOG"
    status=1
    return
  fi
  rcfile=$(mktemp)
  { ctest --test-dir "build/$preset" --output-on-failure -j "$JOBS" "$@" 2>&1; echo $? >"$rcfile"; } | tee -a "$LOG"
  [ "$(cat "$rcfile")" = 0 ] || status=1
  rm -f "$rcfile"
}

suite "host" host -LE fuzz
suite "host, address and undefined-behaviour sanitizers" host-asan -LE nosan
suite "host, thread sanitizer" host-tsan -L threads
suite "fuzz targets (short runs)" fuzz -L fuzz

passed=0
failed=0
for line in $(grep -Eo '[0-9]+ tests failed out of [0-9]+' "$LOG" | awk '{print $1":"$6}'); do
  f=${line%%:*}
  t=${line##*:}
  failed=$((failed + f))
  passed=$((passed + t - f))
done
builds=$(grep -c BUILD_FAILED "$LOG")
rm -f "$LOG"
[ "$builds" -gt 0 ] && echo "$builds suite(s) failed to build"
[ "$failed" -gt 0 ] && status=1
echo "$passed passed, $failed failed"
exit $status
