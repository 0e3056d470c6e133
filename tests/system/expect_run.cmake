# Runs one front-end command and checks how it ended:
#   cmake -DSTATUS=<n> -DREGEX=<regex over stdout+stderr> [-DNOT_REGEX=<regex>]
#         [-DTRACE=<file> -DTRACE_REGEX=<regex>] -P expect_run.cmake -- <command...>
# The output must not match NOT_REGEX, when given. With TRACE, the command's "--trace" option
# is expected to name that file, and what it holds at the end must match TRACE_REGEX.
include(${CMAKE_CURRENT_LIST_DIR}/words_after_separator.cmake)
words_after_separator(command)
execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err
                TIMEOUT 120)
if(NOT status STREQUAL STATUS)
  message(FATAL_ERROR "exit status ${status}, expected ${STATUS}\n${out}${err}")
endif()
if(NOT "${out}${err}" MATCHES "${REGEX}")
  message(FATAL_ERROR "output does not match '${REGEX}':\n${out}${err}")
endif()
if(DEFINED NOT_REGEX AND "${out}${err}" MATCHES "${NOT_REGEX}")
  message(FATAL_ERROR "output matches '${NOT_REGEX}', which it must not:\n${out}${err}")
endif()
if(DEFINED TRACE)
  file(READ "${TRACE}" trace)
  if(NOT "${trace}" MATCHES "${TRACE_REGEX}")
    message(FATAL_ERROR "trace does not match '${TRACE_REGEX}':\n${trace}")
  endif()
endif()
