#!/bin/sh
# Runs every suite: the arm build first (warnings are errors there too; it must produce its
# executables, which the host suite's ARM runner tests run), then the plain host build,
# ASan+UBSan, TSan (tests labelled "threads") and a short libFuzzer run of each fuzz target.
# Prints one summary line at the end, in which every preset that failed to build counts as a
# failure, and fails if any suite failed.
set -u
JOBS=$(nproc)
# ccache, when present, as the compiler launcher of every preset configured here.
QUILL_LAUNCHER=$(command -v ccache || true)
export QUILL_LAUNCHER
LOG=$(mktemp)
status=0

# build NAME PRESET: configures the preset when needed and builds it; a failure is recorded.
build() {
  if { [ -f "build/$2/build.ninja" ] || cmake --preset "$2" >/dev/null; } &&
     cmake --build "build/$2" -j "$JOBS"; then
    return 0
  fi
  echo "=== $1: build failed"
  echo "BUILD_FAILED" >>"$LOG"
  status=1
  return 1
}

suite() {
  name=$1 preset=$2
  shift 2
  echo "=== $name"
  build "$name" "$preset" || return
  rcfile=$(mktemp)
  { ctest --test-dir "build/$preset" --output-on-failure -j "$JOBS" "$@" 2>&1; echo $? >"$rcfile"; } | tee -a "$LOG"
  [ "$(cat "$rcfile")" = 0 ] || status=1
  rm -f "$rcfile"
}

echo "=== arm (console executables, run by the host suite's ARM runner tests)"
if build "arm" arm && [ -z "$(find build/arm -name '*.elf' -print -quit 2>/dev/null)" ]; then
  echo "=== arm: the build produced no executable"
  echo "BUILD_FAILED" >>"$LOG"
  status=1
fi
# Here the ARM runner tests must run: a missing executable fails them instead of skipping them.
export QUILL_REQUIRE_ARM=1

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
if [ "$builds" -gt 0 ]; then
  echo "$builds preset(s) failed to build; each counts as one failure below"
  failed=$((failed + builds))
fi
[ "$failed" -gt 0 ] && status=1
echo "$passed passed, $failed failed"
exit $status
