# Runs a console executable under the ARM runner and checks how it ended, as expect_run.cmake:
#   cmake -DELF=<app.elf> [-DSTATUS=.. -DREGEX=.. ...] -P arm_run.cmake -- <quill-run> <app.elf> ...
# The executables come from the arm build. Without it the test is skipped (its output says so),
# except under `make test` (QUILL_REQUIRE_ARM set), which builds arm first and must run these.
if(NOT EXISTS "${ELF}")
  if(DEFINED ENV{QUILL_REQUIRE_ARM})
    message(FATAL_ERROR "${ELF} is missing: the arm build did not produce it")
  endif()
  message("SKIPPED: the arm build is absent (${ELF}); build the arm preset to run this test")
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/../system/expect_run.cmake)
