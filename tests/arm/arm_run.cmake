# Runs a console executable under the ARM runner and checks how it ended, as expect_run.cmake:
#   cmake -DELF=<app.elf> [-DSTATUS=.. -DREGEX=.. ...] -P arm_run.cmake -- <quill-run> <app.elf> ...
include(${CMAKE_CURRENT_LIST_DIR}/arm_build.cmake)
require_arm_build("${ELF}")
include(${CMAKE_CURRENT_LIST_DIR}/../system/expect_run.cmake)
