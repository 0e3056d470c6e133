# A recorded run replays to the same screens:
#   cmake -DAPP=<app> -DDIR=<scratch folder> -P record_replay.cmake
# The touch app is run with a script of touches, HOME and resume, and START, recording what
# was delivered; the record is then run as a script, and each screenshot must be the same file.
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR})
set(shots touched moved suspended resumed)
file(WRITE ${DIR}/input.script "\
5 touch 100 120
9 screenshot ${DIR}/touched.png
12 touch 319 0
14 screenshot ${DIR}/moved.png
16 untouch
20 home
26 screenshot ${DIR}/suspended.png
30 resume
40 touch 7 239
45 screenshot ${DIR}/resumed.png
50 press START
")

function(run_app script)
  execute_process(COMMAND ${APP} --script ${script} ${ARGN} RESULT_VARIABLE status
                  OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${APP} --script ${script} ${ARGN}: exit status ${status}\n${out}${err}")
  endif()
endfunction()

run_app(${DIR}/input.script --record ${DIR}/recorded.script)
foreach(shot ${shots})
  file(RENAME ${DIR}/${shot}.png ${DIR}/${shot}.first.png)
endforeach()
file(READ ${DIR}/recorded.script record)
foreach(line "5 touch 100 120" "20 home" "30 resume" "50 press START")
  string(FIND "${record}" "${line}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the record lacks '${line}':\n${record}")
  endif()
endforeach()

run_app(${DIR}/recorded.script)
foreach(shot ${shots})
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${DIR}/${shot}.first.png
                          ${DIR}/${shot}.png RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "the replayed run's ${shot}.png differs from the recorded run's")
  endif()
endforeach()
# The screens did change along the way: identical pictures would prove nothing.
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${DIR}/touched.png ${DIR}/moved.png
                RESULT_VARIABLE differ)
if(NOT differ)
  message(FATAL_ERROR "moving the stylus did not change the screen")
endif()
