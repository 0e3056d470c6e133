# Runs an app on an SD card of its own and checks what it says and what it leaves:
#   cmake -DWORK=<scratch dir> -DEXPECTED=<file>[;<file>...] [-DFIXTURE=errors]
#         [-DELF=<app.elf>] [-DSAME_AS=<another test's WORK>] -P card_run.cmake -- <command...>
# The card is WORK/parent/card, beside a sentinel file WORK/parent/outside.txt. The command runs
# once per EXPECTED file, on the same card (with --sdmc added), and what it prints must be that
# file's text. Afterwards the card's parent must hold the card and the sentinel alone, the
# sentinel as it was; with SAME_AS, the card must hold the same files as SAME_AS's, byte for byte.
# With ELF, the test is skipped when the arm build is absent (tests/arm/arm_build.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/run_prelude.cmake)

set(parent ${WORK}/parent)
set(card ${parent}/card)
set(sentinel "the card's app must never read or change this\n")
file(MAKE_DIRECTORY ${card})
file(WRITE ${parent}/outside.txt "${sentinel}")
if(FIXTURE STREQUAL "errors")
  file(MAKE_DIRECTORY ${card}/dir ${card}/full)
  file(WRITE ${card}/full/kept.txt "kept\n")
  file(WRITE ${card}/exists.txt "exists\n")
  file(CREATE_LINK ../outside.txt ${card}/link SYMBOLIC)
  file(CREATE_LINK .. ${card}/linkdir SYMBOLIC)
  file(CREATE_LINK ${parent} ${card}/absolute SYMBOLIC)
endif()
file(TIMESTAMP ${parent}/outside.txt before "%s")

set(run 0)
foreach(expected ${EXPECTED})
  math(EXPR run "${run} + 1")
  execute_process(COMMAND ${command} --sdmc ${card} RESULT_VARIABLE status
                  OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT 120)
  if(NOT status STREQUAL "0")
    message(FATAL_ERROR "run ${run}: exit status ${status}\n${out}")
  endif()
  drop_open_run_note(out)
  file(READ ${expected} want)
  if(NOT out STREQUAL want)
    file(WRITE ${WORK}/run${run}.txt "${out}")
    message(FATAL_ERROR "run ${run} said (kept in ${WORK}/run${run}.txt):\n${out}\n"
                        "where ${expected} says:\n${want}")
  endif()
endforeach()

file(GLOB beside RELATIVE ${parent} ${parent}/*)
if(NOT beside STREQUAL "card;outside.txt")
  message(FATAL_ERROR "the card's parent holds ${beside}: something left the card")
endif()
file(READ ${parent}/outside.txt now)
file(TIMESTAMP ${parent}/outside.txt after "%s")
if(NOT now STREQUAL sentinel OR NOT after STREQUAL before)
  message(FATAL_ERROR "the sentinel beside the card was changed")
endif()

if(DEFINED SAME_AS)
  include(${CMAKE_CURRENT_LIST_DIR}/same_card.cmake)
  expect_same_card(${card} ${SAME_AS}/parent/card)
endif()
