# Runs the host build of an app and its console executable under the ARM runner with the same
# options, and checks both end with the same status and say the same, the time of day's
# microseconds aside (they count kernel calls, which lock contention makes vary on both), and
# the app's own path (each build's is its executable's), which both say as APP.
#   cmake -DHOST=<app> -DRUNNER=<quill-run> -DELF=<app.elf> [-DREGEX=<regex>]
#         -P same_run.cmake -- <options...>
include(${CMAKE_CURRENT_LIST_DIR}/arm_build.cmake)
require_arm_build("${ELF}")
include(${CMAKE_CURRENT_LIST_DIR}/../system/words_after_separator.cmake)
words_after_separator(options)
execute_process(COMMAND ${HOST} ${options} RESULT_VARIABLE host_status
                OUTPUT_VARIABLE host_out ERROR_VARIABLE host_err TIMEOUT 120)
execute_process(COMMAND ${RUNNER} ${ELF} ${options} RESULT_VARIABLE arm_status
                OUTPUT_VARIABLE arm_out ERROR_VARIABLE arm_err TIMEOUT 120)
set(host_text "${host_out}${host_err}")
set(arm_text "${arm_out}${arm_err}")
file(REAL_PATH "${HOST}" host_path)
cmake_path(ABSOLUTE_PATH ELF NORMALIZE OUTPUT_VARIABLE elf_path)
string(REPLACE "${host_path}" "APP" host_text "${host_text}")
string(REPLACE "${elf_path}" "APP" arm_text "${arm_text}")
# The note on a run nothing but the app ends names each front end by its own command.
string(REGEX REPLACE "[^\n]*: no --window, --script or --frames: [^\n]*\n" "" host_text "${host_text}")
string(REGEX REPLACE "[^\n]*: no --window, --script or --frames: [^\n]*\n" "" arm_text "${arm_text}")
string(REGEX REPLACE "s [0-9]+ us" "s N us" host_text "${host_text}")
string(REGEX REPLACE "s [0-9]+ us" "s N us" arm_text "${arm_text}")
if(NOT host_status STREQUAL arm_status OR NOT host_text STREQUAL arm_text)
  message(FATAL_ERROR "the runs differ:\n--- host (status ${host_status})\n${host_text}"
                      "--- arm (status ${arm_status})\n${arm_text}")
endif()
if(DEFINED REGEX AND NOT arm_text MATCHES "${REGEX}")
  message(FATAL_ERROR "output does not match '${REGEX}':\n${arm_text}")
endif()
