# Runs a console executable twice under the ARM runner, each time with a trace, and checks both
# runs end the same way, say the same and leave the same trace, byte for byte; the output must
# match REGEX.
#   cmake -DELF=<app.elf> -DWORK=<dir> -DREGEX=<regex> -P same_twice.cmake --
#         <quill-run> <app.elf> [options] [-- ARGS...]
include(${CMAKE_CURRENT_LIST_DIR}/arm_build.cmake)
require_arm_build("${ELF}")
include(${CMAKE_CURRENT_LIST_DIR}/../system/words_after_separator.cmake)
words_after_separator(command)
file(MAKE_DIRECTORY ${WORK})
foreach(run 1 2)
  set(traced ${command})
  list(INSERT traced 2 --trace ${WORK}/${run}.trace)
  execute_process(COMMAND ${traced} RESULT_VARIABLE status_${run}
                  OUTPUT_VARIABLE out_${run} ERROR_VARIABLE err_${run} TIMEOUT 120)
endforeach()
if(NOT status_1 STREQUAL status_2 OR NOT "${out_1}${err_1}" STREQUAL "${out_2}${err_2}")
  message(FATAL_ERROR "the runs differ:\n--- 1 (status ${status_1})\n${out_1}${err_1}"
                      "--- 2 (status ${status_2})\n${out_2}${err_2}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/1.trace ${WORK}/2.trace
                RESULT_VARIABLE differ)
if(differ)
  message(FATAL_ERROR "the traces differ: ${WORK}/1.trace ${WORK}/2.trace")
endif()
if(NOT "${out_1}${err_1}" MATCHES "${REGEX}")
  message(FATAL_ERROR "output does not match '${REGEX}':\n${out_1}${err_1}")
endif()
