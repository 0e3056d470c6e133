# How every kind of end shows through the front end, the same on the host build (faults) and
# on the console build under the ARM runner (faults.elf): one row per end, run on both by
# tests/system/CMakeLists.txt and tests/arm/CMakeLists.txt, each of which defines
#   ending(NAME STATUS REGEX [NOT NOT_REGEX] [TRACE TRACE_REGEX] ARGS...)
# before including this file. With TRACE the run writes a trace, which must match TRACE_REGEX.

# ending_words(NAME OUT_CHECKS OUT_ARGS ARGS...): a row's NOT and TRACE words as the -D checks
# of expect_run.cmake in OUT_CHECKS, and the run's words (--trace FILE first when traced) in
# OUT_ARGS; for the two ending() functions.
function(ending_words name out_checks out_args)
  cmake_parse_arguments(E "" "NOT;TRACE" "" ${ARGN})
  set(checks)
  set(args)
  if(DEFINED E_NOT)
    list(APPEND checks "-DNOT_REGEX=${E_NOT}")
  endif()
  if(DEFINED E_TRACE)
    set(trace ${CMAKE_CURRENT_BINARY_DIR}/ending_${name}.trace)
    list(APPEND checks -DTRACE=${trace} "-DTRACE_REGEX=${E_TRACE}")
    set(args --trace ${trace})
  endif()
  list(APPEND args ${E_UNPARSED_ARGUMENTS})
  set(${out_checks} "${checks}" PARENT_SCOPE)
  set(${out_args} "${args}" PARENT_SCOPE)
endfunction()
set(th "crash: th=1 \\(core 0, priority 0x30\\): ")
set(goodbye "an atexit handler says goodbye\na static destructor says goodbye\n")
# A run with nothing to end it but the app says so before it starts; nothing else comes first.
# (No ";" in it: the rows' regexes pass through CMake lists.)
set(open_ended "^[^\n]*: no --window, --script or --frames: the run ends only when the app ends by itself[^\n]*\n")

# Returning from main and exit both run the atexit list (C++ static destructors among it), then
# the exit sequence; _Exit skips the list.
ending(returns 0 "main returns\n${goodbye}the app exited with code 0" -- returns)
ending(exit_code 0 "${open_ended}${goodbye}the app exited with code 3" -- exit-3)
ending(underscore_exit 0 "${open_ended}the app exited with code 3" NOT "goodbye" -- _Exit-3)
# quick_exit runs only what at_quick_exit registered, then ends as _Exit does.
ending(quick_exit 0 "${open_ended}an at_quick_exit handler says goodbye\nthe app exited with code 4\n$"
       NOT "atexit handler|static destructor" -- quick_exit-4)
# Two threads, one on each core, call exit at once: one of them takes the process down.
ending(exit_together 0 "${open_ended}${goodbye}the app exited with code 5\n$" -- exit-together)

# The C library's ways of stopping are crashes that name the signal and the app's call.
ending(abort 2 "${th}the app raised signal 6 \\(SIGABRT\\), at 0x[0-9a-f]+ in main \\(faults_app.cpp:[0-9]+\\)" -- abort)
ending(failed_assert 2 "argc == 42.*${th}the app raised signal 6 \\(SIGABRT\\), at 0x[0-9a-f]+ in main \\(faults_app.cpp:[0-9]+\\)" -- assert)
ending(raise_term 2 "${th}the app raised signal 15 \\(SIGTERM\\), at 0x[0-9a-f]+ in main \\(faults_app.cpp:[0-9]+\\)" -- raise-term)
ending(raise_segv 2 "${th}the app raised signal 11 \\(SIGSEGV\\), at 0x[0-9a-f]+ in main" -- raise-segv)

# A long computation is no deadlock: 16 MiB printed on the console in one printf, more than 10
# seconds of the console's time without a kernel call, ends.
ending(long_printf 0 "printed 16 MiB" -- long-printf)
# --timeout ends a run still going, naming what each thread does; a thread counting on core 1
# without kernel calls moves the time it counts.
ending(timeout 6 "timed out: the run reached --timeout 1 \\(seconds of virtual time\\).*thread [0-9]+ \\(priority 0x30, core 1\\): holds its core"
       --timeout 1 -- spin join)

# Time passes for a thread that computes without kernel calls, and a sleep of any length ends.
ending(sleep_beside_a_spinner 0 "slept 1 ms" -- spin sleep)
ending(break_after_sleeping_beside_a_spinner 2 "svcBreak: USERBREAK_USER on thread 1" -- spin sleep-break)
ending(sleep_for_ever 0 "slept 9223372036 seconds" -- sleep-forever)
ending(wait_nearly_for_ever 0 "the wait timed out" -- wait-forever-less-one)

# With the applet manager refused, the frame loop runs as in the crippled mode; with the GPU
# service refused, waiting for the vertical blank only ever fails, and the run ends, its trace
# folded.
ending(frame_loop_without_the_applet_manager 0 "the frame loop ran"
       --refuse APT:U --refuse APT:S --refuse APT:A -- frame-loop)
ending(frame_loop_without_the_gpu 3
       "a run that can only fail: thread 1 has made nothing but kernel calls on invalid handles for a second, [0-9]+ in a row, the last svc WaitSynchronization1 00000000"
       TRACE "note \\.\\.\\. the same 2 lines [0-9]+ times more\n[^\n]*a run that can only fail"
       --refuse gsp::Gpu -- gpu-loop)

# Memory: calloc checks its product; a read-only buffer handed over to be written is named so.
ending(calloc_overflow 0 "calloc refused the product" -- calloc-overflow)
ending(read_only_buffer 4 "bad address: receive buffer 0x[0-9a-f]+\\+0x1 is read-only process memory, handed over to be written" -- read-only-buffer)

# Division by zero gives what the console's C library gives, on both builds, also when the
# divisor is a thread-local variable.
ending(divide 0 "7/0=2147483647 -7/0=-2147483648 0/0=0 7%0=0 7u/0=4294967295 7u%0=0 min/-1=-2147483648 min%-1=0 7ll/0=9223372036854775807 -7ll/0=-9223372036854775808 7ll%0=0 tls 7/0=2147483647 -7ll/0=-9223372036854775808" -- divide)

# The debug output reaches the terminal whole, its control bytes escaped.
ending(debug_output_escaped 0 "red\\\\x1b\\[31m\\\\x0dgone\\\\x00after the nul\\\\x07\n" -- debug-bytes)
