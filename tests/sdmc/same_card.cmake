# expect_same_card(CARD OTHER): the folder CARD holds the same entries as OTHER, and each file
# the same bytes; anything else ends the calling script with the difference.
function(expect_same_card card other)
  file(GLOB_RECURSE mine RELATIVE ${card} LIST_DIRECTORIES true ${card}/*)
  file(GLOB_RECURSE theirs RELATIVE ${other} LIST_DIRECTORIES true ${other}/*)
  if(NOT mine STREQUAL theirs)
    message(FATAL_ERROR "${card} holds ${mine}, where ${other} holds ${theirs}")
  endif()
  foreach(entry ${mine})
    if(NOT IS_DIRECTORY ${card}/${entry})
      execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${card}/${entry} ${other}/${entry}
                      RESULT_VARIABLE differ)
      if(differ)
        message(FATAL_ERROR "${card}/${entry} differs from ${other}/${entry}")
      endif()
    endif()
  endforeach()
endfunction()
