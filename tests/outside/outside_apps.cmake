# Builds the apps of apps/ the way a project outside this tree does, with the README's CMake
# (no build type), and checks the result:
#   cmake -DQUILL_DIR=<runtime's source tree> -DWORK=<scratch dir> -DQUILL_TARGET=host|arm
#         -DMODE=subdirectory|installed -DGENERATOR=<generator> [-DLAUNCHER=<compiler launcher>]
#         [-DC_COMPILER=<cc> -DCXX_COMPILER=<c++>] [-DHOST_BUILD=<dir> -DARM_BUILD=<dir>]
#         [-DQUILL_RUN=<quill-run> -DHOST_WORK=<the host run's WORK>] -P outside_apps.cmake
# The project is copied out of the tree first, so nothing in it can lean on living inside.
# subdirectory: the project adds the runtime's source tree, which it builds with the house's
#               warnings as errors (and the app without).
# installed:    the host build (HOST_BUILD) and, for arm, the arm build (ARM_BUILD) are installed
#               into a prefix first; the project finds the package there and compiles nothing of
#               the runtime.
# host: every app runs through the front end and must report what its main received: its own
#       path first, then the words after "--"; the crash's report names its file and line.
# arm:  every app must link into its ELF; installed, each runs under the prefix's quill-run.
# The file apps run twice on a card of their own and must say what tests/sdmc/expected holds; on
# arm (under QUILL_RUN with the source tree) they must leave their cards as the host's runs left
# theirs (HOST_WORK), byte for byte.
# app         what it reports when run with `-- one "two words"` (%path%: the executable's)
set(apps
  c_void       "C int main(void) ran"
  c_argv       "C int main(int, char**) ran: argc=3 argv=<%path%><one><two words>, argv[argc] null"
  c_argv_array "C int main(int, char*[]) ran: argc=3 argv=<%path%><one><two words>, argv[argc] null"
  c_envp       "C int main(int, char**, char**) ran: argc=3 argv=<%path%><one><two words>, argv[argc] null, envp empty"
  cxx_empty    "C++ int main() ran"
  cxx_argv     "C++ int main(int, char**) ran: argc=3 argv=<%path%><one><two words>, argv[argc] null"
  cxx_envp     "C++ int main(int, char**, char**) ran: argc=3 argv=<%path%><one><two words>, argv[argc] null, envp empty")

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}")
  endif()
endfunction()

set(src ${WORK}/src)
set(bin ${WORK}/build)
set(prefix ${WORK}/prefix)
file(REMOVE_RECURSE ${src})
file(COPY ${CMAKE_CURRENT_LIST_DIR}/apps/ DESTINATION ${src})
if(MODE STREQUAL "installed")
  if(QUILL_TARGET STREQUAL "arm")
    include(${CMAKE_CURRENT_LIST_DIR}/../arm/arm_build.cmake)
    require_arm_build(${ARM_BUILD}/build.ninja)
  endif()
  file(REMOVE_RECURSE ${prefix})
  run("installing the host build" ${CMAKE_COMMAND} --install ${HOST_BUILD} --prefix ${prefix})
  if(QUILL_TARGET STREQUAL "arm")
    run("installing the arm build" ${CMAKE_COMMAND} --install ${ARM_BUILD} --prefix ${prefix})
  endif()
endif()
# Configured afresh every time; the objects of the last run stay for ccache and ninja to reuse.
# What only the runtime's own top-level build may configure goes, so that finding it afterwards
# means this configuration made it.
set(top_level_only tests examples bench)
file(REMOVE ${bin}/CMakeCache.txt)
list(TRANSFORM top_level_only PREPEND ${bin}/quill/ OUTPUT_VARIABLE stale)
file(REMOVE_RECURSE ${stale})

set(configure ${CMAKE_COMMAND} -S ${src} -B ${bin} -G ${GENERATOR}
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
    -DCMAKE_C_COMPILER_LAUNCHER=${LAUNCHER} -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER})
if(MODE STREQUAL "installed")
  list(APPEND configure -DQUILL_DIR= -DCMAKE_PREFIX_PATH=${prefix})
  set(toolchain ${prefix}/lib/cmake/quill/arm-none-eabi.cmake)
else()
  list(APPEND configure -DQUILL_DIR=${QUILL_DIR})
  set(toolchain ${QUILL_DIR}/cmake/arm-none-eabi.cmake)
endif()
if(QUILL_TARGET STREQUAL "arm")
  list(APPEND configure -DCMAKE_TOOLCHAIN_FILE=${toolchain})
else()
  list(APPEND configure -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER})
endif()
run("configuring the outside project" ${configure})
run("building the outside project" ${CMAKE_COMMAND} --build ${bin} -j 2)

# Added with add_subdirectory, the runtime's project brings only what apps need.
foreach(dir ${top_level_only})
  if(EXISTS ${bin}/quill/${dir})
    message(FATAL_ERROR "the runtime's ${dir} were configured inside the outside project")
  endif()
endforeach()

# The house's warnings-as-errors stay on the house's code, and off the user's.
file(READ ${bin}/compile_commands.json commands)
string(JSON count LENGTH "${commands}")
math(EXPR last "${count} - 1")
set(house 0)
foreach(i RANGE ${last})
  string(JSON file GET "${commands}" ${i} file)
  string(JSON command GET "${commands}" ${i} command)
  string(FIND "${command}" "-Werror" werror)
  cmake_path(IS_PREFIX src "${file}" NORMALIZE is_app)
  cmake_path(IS_PREFIX QUILL_DIR "${file}" NORMALIZE is_house)
  if(is_app AND NOT werror EQUAL -1)
    message(FATAL_ERROR "the app source ${file} is built with the house's -Werror:\n${command}")
  elseif(is_house AND NOT is_app)
    math(EXPR house "${house} + 1")
    if(werror EQUAL -1)
      message(FATAL_ERROR "the runtime's ${file} is built without -Werror:\n${command}")
    endif()
  endif()
endforeach()
if(MODE STREQUAL "installed" AND NOT house EQUAL 0)
  message(FATAL_ERROR "${house} sources of the runtime were compiled against the installed one")
elseif(MODE STREQUAL "subdirectory" AND house EQUAL 0)
  message(FATAL_ERROR "no source of the runtime was compiled in the outside project")
endif()

# How an app runs: the host build by itself, the console build under the installed quill-run
# (arm with the source tree only links).
function(app_command app out_command out_path)
  if(QUILL_TARGET STREQUAL "arm")
    if(NOT EXISTS ${bin}/${app}.elf)
      message(FATAL_ERROR "${app}: no ${app}.elf was built")
    endif()
    set(${out_path} ${bin}/${app}.elf PARENT_SCOPE)
    if(MODE STREQUAL "installed")
      set(${out_command} ${prefix}/bin/quill-run ${bin}/${app}.elf PARENT_SCOPE)
    endif()
  else()
    file(REAL_PATH ${bin}/${app} path)
    set(${out_path} ${path} PARENT_SCOPE)
    set(${out_command} ${bin}/${app} PARENT_SCOPE)
  endif()
endfunction()

# The file apps: two runs on a card of their own, the second finding what the first left.
include(${QUILL_DIR}/tests/sdmc/same_card.cmake)
include(${QUILL_DIR}/tests/sdmc/open_run_note.cmake)
foreach(app files_c files_cxx)
  set(card ${WORK}/cards/${app})
  file(REMOVE_RECURSE ${card})
  file(MAKE_DIRECTORY ${card})
  set(command "")
  app_command(${app} command path)
  if(NOT command)
    set(command ${QUILL_RUN} ${path})
  endif()
  foreach(run 1 2)
    execute_process(COMMAND ${command} --sdmc ${card} RESULT_VARIABLE status
                    OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT 120)
    drop_open_run_note(out)
    file(READ ${QUILL_DIR}/tests/sdmc/expected/${app}.${run}.txt want)
    if(NOT status STREQUAL "0" OR NOT out STREQUAL want)
      message(FATAL_ERROR "${app}, run ${run}: exit status ${status}, said:\n${out}\n"
                          "where tests/sdmc/expected/${app}.${run}.txt says:\n${want}")
    endif()
  endforeach()
  if(QUILL_TARGET STREQUAL "arm")
    expect_same_card(${card} ${HOST_WORK}/cards/${app})
  endif()
  message(STATUS "${app}: both runs said what was expected")
endforeach()

# The RomFS apps read their files: the host build, and installed on arm NAME.elf and the
# NAME.hbx beside it, each say what tests/romfs/expected holds, on a card of their own.
foreach(app romfs_c romfs_cxx)
  set(command "")
  app_command(${app} command path)
  if(NOT command)
    if(NOT EXISTS ${bin}/${app}.hbx)
      message(FATAL_ERROR "${app}: no ${app}.hbx was written beside ${app}.elf")
    endif()
    continue()
  endif()
  # Each run's words joined by commas, as a list of lists.
  string(REPLACE ";" "," runs "${command}")
  if(QUILL_TARGET STREQUAL "arm")
    list(APPEND runs "${prefix}/bin/quill-run,${bin}/${app}.hbx")
  endif()
  file(READ ${QUILL_DIR}/tests/romfs/expected/${app}.txt want)
  foreach(run IN LISTS runs)
    string(REPLACE "," ";" run "${run}")
    set(card ${WORK}/cards/${app})
    file(REMOVE_RECURSE ${card})
    file(MAKE_DIRECTORY ${card})
    execute_process(COMMAND ${run} --sdmc ${card} RESULT_VARIABLE status
                    OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT 120)
    drop_open_run_note(out)
    if(NOT status STREQUAL "0" OR NOT out STREQUAL want)
      message(FATAL_ERROR "${run}: exit status ${status}, said:\n${out}\n"
                          "where tests/romfs/expected/${app}.txt says:\n${want}")
    endif()
    message(STATUS "${run}: read its files as expected")
  endforeach()
endforeach()

list(LENGTH apps n)
math(EXPR last "${n} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET apps ${i} app)
  list(GET apps ${j} expected)
  set(command "")
  app_command(${app} command path)
  if(NOT command)
    message(STATUS "${app}.elf built")
    continue()
  endif()
  string(REPLACE "%path%" "${path}" expected "${expected}")
  execute_process(COMMAND ${command} -- one "two words" RESULT_VARIABLE status
                  OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT 120)
  if(NOT status STREQUAL "0")
    message(FATAL_ERROR "${app}: exit status ${status}, expected 0\n${out}")
  endif()
  string(FIND "${out}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${app}: expected \"${expected}\" in its output:\n${out}")
  endif()
  message(STATUS "${app}: ${expected}")
endforeach()

# Built with no build type, as the README's CMake builds it, the app still has the debug
# information its crash report needs on the host; the console build's report names the block.
set(command "")
app_command(c_crash command path)
if(command)
  execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_VARIABLE out
                  ERROR_VARIABLE out TIMEOUT 120)
  set(report "crash: th=1 [^\n]*write to 0x00001234")
  if(QUILL_TARGET STREQUAL "host")
    string(APPEND report "[^\n]* in writeThroughAWildPointer[^\n]*\\(c_crash.c:5\\)")
  endif()
  if(NOT status STREQUAL "2" OR NOT out MATCHES "${report}")
    message(FATAL_ERROR "c_crash: status ${status} (expected 2), a report matching "
                        "'${report}' expected:\n${out}")
  endif()
  message(STATUS "c_crash: ${out}")
endif()
