# What both card run scripts start with: the command after "--", the note of a failed run, and
# with ELF, the test skipped when the arm build is absent (tests/arm/arm_build.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/../system/words_after_separator.cmake)
words_after_separator(command)
include(${CMAKE_CURRENT_LIST_DIR}/open_run_note.cmake)
if(DEFINED ELF)
  include(${CMAKE_CURRENT_LIST_DIR}/../arm/arm_build.cmake)
  require_arm_build("${ELF}")
endif()

# rm rather than file(REMOVE_RECURSE), which gives up on a tree deeper than a path can name
# (a failed run may leave the app's 3,000-deep chain behind).
execute_process(COMMAND rm -rf ${WORK})
