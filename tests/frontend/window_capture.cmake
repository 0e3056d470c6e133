# The window shows what the screens show:
#   cmake -DAPP=<app> -DXVFB_RUN=<xvfb-run> -DSCALED_EQUAL=<png_scaled_equal>
#         -DDIR=<scratch folder> -P window_capture.cmake
# The touch app runs in a window on a virtual X display, at the default scale (2); the
# window's picture of frame 120, read back from the window, must be the screenshot of that
# frame drawn twice as large, both the windowed run's own and a headless run's. Frame 120 is two seconds into the windowed run's
# real time, well after the app has drawn the touch.
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR})
foreach(run window headless)
  file(WRITE ${DIR}/${run}.script "\
5 touch 100 120
8 touch 200 50
120 screenshot ${DIR}/${run}.png
121 press START
")
endforeach()

function(run_app)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out
                  ERROR_VARIABLE err TIMEOUT 120)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN}: exit status ${status}\n${out}${err}")
  endif()
endfunction()

run_app(${XVFB_RUN} -a ${APP} --window --window-capture 120:${DIR}/capture.png
        --script ${DIR}/window.script)
run_app(${APP} --script ${DIR}/headless.script)
foreach(run window headless)
  execute_process(COMMAND ${SCALED_EQUAL} ${DIR}/${run}.png ${DIR}/capture.png 2
                  RESULT_VARIABLE differ ERROR_VARIABLE why)
  if(differ)
    message(FATAL_ERROR "the window's frame 120 is not the ${run} run's screenshot, scaled: ${why}")
  endif()
endforeach()
