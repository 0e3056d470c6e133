# Runs an app on a temporary card of its own (no --sdmc) made under a scratch TMPDIR, and checks
# that the card's folder is gone when the run has ended:
#   cmake -DWORK=<scratch dir> [-DEXPECTED=<file>] [-DSIGNAL=INT|TERM] [-DELF=<app.elf>]
#         -P temporary_card_run.cmake -- <command...>
# Without SIGNAL the run must end with status 0 and say EXPECTED's text. With SIGNAL the app is
# given the argument "wait" and, once it has made /ready, the run is sent the signal, of which
# it must die (signal_run.sh). The run may have 512 descriptors open, far fewer than the app's
# chain of directories is deep. With ELF, the test is skipped when the arm build is absent.
include(${CMAKE_CURRENT_LIST_DIR}/run_prelude.cmake)

set(tmp ${WORK}/tmp)
file(MAKE_DIRECTORY ${tmp})
if(DEFINED SIGNAL)
  execute_process(COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/signal_run.sh ${SIGNAL} ${tmp}
                          prlimit --nofile=512 ${command} -- wait
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT 170)
  set(numbers INT 2 TERM 15)
  list(FIND numbers ${SIGNAL} at)
  math(EXPR at "${at} + 1")
  list(GET numbers ${at} number)
  math(EXPR want "128 + ${number}")
  if(NOT status STREQUAL want)
    message(FATAL_ERROR "the run ended with status ${status}, not ${want} (SIG${SIGNAL}):\n${out}")
  endif()
else()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${tmp} prlimit --nofile=512 ${command}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT 170)
  if(NOT status STREQUAL "0")
    message(FATAL_ERROR "exit status ${status}\n${out}")
  endif()
  drop_open_run_note(out)
  file(READ ${EXPECTED} want)
  if(NOT out STREQUAL want)
    message(FATAL_ERROR "the run said:\n${out}\nwhere ${EXPECTED} says:\n${want}")
  endif()
endif()

file(GLOB left RELATIVE ${tmp} ${tmp}/*)
if(left)
  message(FATAL_ERROR "the run left ${left} behind in its TMPDIR:\n${out}")
endif()
