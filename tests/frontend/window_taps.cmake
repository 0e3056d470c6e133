# Every tap in the window reaches the app, however short:
#   cmake -DAPP=<input_app> -DXVFB_RUN=<xvfb-run> -DDIR=<scratch folder> -P window_taps.cmake
# The input app writes a line for every change its scan sees. Eight taps of A and one of START,
# each pressed and released within a few milliseconds, must show as eight presses of A and a
# START that ends the app (else it ends at frame 600, ten seconds on, without one).
set(taps 8)
file(MAKE_DIRECTORY ${DIR})
execute_process(COMMAND ${XVFB_RUN} -a sh ${CMAKE_CURRENT_LIST_DIR}/window_taps.sh ${APP}
                        ${DIR}/taps.out ${taps}
                RESULT_VARIABLE status TIMEOUT 60)
file(READ ${DIR}/taps.out out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "exit status ${status}\n${out}")
endif()
string(REGEX MATCHALL "down 00000001" presses "${out}")
list(LENGTH presses seen)
if(NOT seen EQUAL taps OR NOT out MATCHES "down 00000008")
  message(FATAL_ERROR "${taps} taps of A and one of START, but the app saw ${seen} of A:\n${out}")
endif()
