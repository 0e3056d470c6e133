# A .hbx with one relocated word left as the file holds it must not run as the host build does,
# while the file as written does (same_frames.cmake):
#   cmake -DHOST=<app> -DRUNNER=<quill-run> -DHOMEBREW=<app.hbx> -DSCRIPT=<file> -DWORK=<dir>
#         -P dropped_relocation.cmake
include(${CMAKE_CURRENT_LIST_DIR}/arm_build.cmake)
require_arm_build("${HOMEBREW}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/drop_relocation.py ${HOMEBREW}
                        ${WORK}/dropped.hbx
                RESULT_VARIABLE status OUTPUT_VARIABLE dropped ERROR_VARIABLE dropped
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "could not drop a relocation: ${dropped}")
endif()
foreach(file ${HOMEBREW} ${WORK}/dropped.hbx)
  execute_process(COMMAND ${CMAKE_COMMAND} -DHOST=${HOST} -DRUNNER=${RUNNER} -DELF=${file}
                          -DSCRIPT=${SCRIPT} -DWORK=${WORK}/run -P
                          ${CMAKE_CURRENT_LIST_DIR}/same_frames.cmake
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  list(APPEND statuses ${status})
endforeach()
if(NOT statuses MATCHES "^0;[^0]")
  message(FATAL_ERROR "as written: status ${statuses} (0 expected), with a word left out "
                      "(${dropped}): not 0 expected; the last run said:\n${out}")
endif()
message("${dropped}: the run no longer matches the host build:\n${out}")
