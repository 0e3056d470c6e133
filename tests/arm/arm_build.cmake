# require_arm_build(ELF): the console executables come from the arm build. Without it the calling
# test script ends here, skipped (its output says so), except under `make test`
# (QUILL_REQUIRE_ARM set), which builds arm first and must run every ARM test.
macro(require_arm_build elf)
  if(NOT EXISTS "${elf}")
    if(DEFINED ENV{QUILL_REQUIRE_ARM})
      message(FATAL_ERROR "${elf} is missing: the arm build did not produce it")
    endif()
    message("SKIPPED: the arm build is absent (${elf}); build the arm preset to run this test")
    return()
  endif()
endmacro()
