# Runs the host build of an app and its console executable under the ARM runner on one script,
# each in a directory of its own, and checks they end the same way, show the same decoded text
# and pixel-identical pictures (every file the script writes, and the end's screenshot), and
# send the same requests (by service and command) the same number of times.
#   cmake -DHOST=<app> -DRUNNER=<quill-run> -DELF=<app.elf> -DSCRIPT=<file> -DWORK=<dir>
#         [-DOPTIONS=<more front-end options>] -P same_frames.cmake
include(${CMAKE_CURRENT_LIST_DIR}/arm_build.cmake)
require_arm_build("${ELF}")

# The requests of a trace, one "service header" line each, sorted.
function(requests_of trace out)
  file(STRINGS ${trace} lines REGEX "^T=[0-9]+ th=[0-9]+ [^ ]+ > ")
  set(requests "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^T=[0-9]+ th=[0-9]+ ([^ ]+) > ([0-9a-f]+).*" "\\1 \\2" request "${line}")
    list(APPEND requests "${request}")
  endforeach()
  list(SORT requests)
  set(${out} "${requests}" PARENT_SCOPE)
endfunction()

separate_arguments(more UNIX_COMMAND "${OPTIONS}")
set(options --script ${SCRIPT} --text --screenshot end.png --trace run.trace ${more})
foreach(side host arm)
  file(REMOVE_RECURSE ${WORK}/${side})
  file(MAKE_DIRECTORY ${WORK}/${side})
endforeach()
execute_process(COMMAND ${HOST} ${options} WORKING_DIRECTORY ${WORK}/host
                RESULT_VARIABLE host_status OUTPUT_VARIABLE host_out ERROR_VARIABLE host_err
                TIMEOUT 120)
execute_process(COMMAND ${RUNNER} ${ELF} ${options} WORKING_DIRECTORY ${WORK}/arm
                RESULT_VARIABLE arm_status OUTPUT_VARIABLE arm_out ERROR_VARIABLE arm_err
                TIMEOUT 120)
if(NOT host_status EQUAL 0 OR NOT arm_status EQUAL 0)
  message(FATAL_ERROR "status host ${host_status}, arm ${arm_status}:\n${host_err}\n${arm_err}")
endif()
if(NOT host_out STREQUAL arm_out)
  message(FATAL_ERROR "the decoded screens differ:\n--- host\n${host_out}--- arm\n${arm_out}")
endif()

file(GLOB pictures RELATIVE ${WORK}/host ${WORK}/host/*.png ${WORK}/host/*.txt)
list(LENGTH pictures count)
list(FIND pictures end.png found)
if(found EQUAL -1)
  message(FATAL_ERROR "the host run wrote no screenshot (${WORK}/host)")
endif()
foreach(file IN LISTS pictures)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/host/${file}
                          ${WORK}/arm/${file} RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "${file} differs between the host run and the ARM run (${WORK})")
  endif()
endforeach()

requests_of(${WORK}/host/run.trace host_requests)
requests_of(${WORK}/arm/run.trace arm_requests)
if(NOT host_requests STREQUAL arm_requests)
  message(FATAL_ERROR "the requests differ:\n--- host\n${host_requests}\n--- arm\n${arm_requests}")
endif()
list(LENGTH host_requests sent)
message("same text, ${count} identical files, the same ${sent} requests")
