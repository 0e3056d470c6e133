# quillrt_add_app(NAME SOURCES...)
#
# host: an executable NAME with the simulator and its command-line front end built in; the
#       front end takes the executable's start and runs the app's own main, whatever its form,
#       as a simulated process.
#       The app's objects are the process's, with the runtime's (QuillProcessImage.cmake).
# arm:  the target NAME too, whose file is an ARM ELF NAME.elf linked at 0x00100000 with its
#       parameter block first, for the ARM runner and the console.
#
# The function is called from this project's own directories, from any project that added
# this one with add_subdirectory and from any that found it installed (quill-config.cmake), so
# it reads nothing from the caller's scope: the target comes
# from a global property, paths from this file's own place. The house warnings (warnings are
# errors) go on this project's own apps only; a user's app keeps the user's flags.

if(QUILL_TARGET STREQUAL "arm" AND NOT TARGET quill_arm_app)
  # How a console executable is linked: the runtime's own entry code in place of newlib's
  # (quill.specs keeps only gcc's init/fini framing), its linker script, and no unused
  # sections.
  # The source tree's, unless the installed package named its own copy.
  if(NOT DEFINED QUILL_ARM_LINK_DIR)
    set(QUILL_ARM_LINK_DIR ${CMAKE_CURRENT_LIST_DIR}/../source/system/arm)
  endif()
  add_library(quill_arm_app INTERFACE)
  target_link_options(quill_arm_app INTERFACE
    -specs=${QUILL_ARM_LINK_DIR}/quill.specs
    -T ${QUILL_ARM_LINK_DIR}/quill.ld
    -Wl,--gc-sections
    -Wl,-Map=$<TARGET_FILE:$<TARGET_PROPERTY:NAME>>.map)
  set_property(TARGET quill_arm_app APPEND PROPERTY INTERFACE_LINK_DEPENDS
    ${QUILL_ARM_LINK_DIR}/quill.specs ${QUILL_ARM_LINK_DIR}/quill.ld)
endif()

function(quillrt_add_app name)
  get_property(target GLOBAL PROPERTY QUILL_TARGET)
  # The runtime is C++, so even a C app links as C++, which CMake can do only where the
  # caller's project enabled the language.
  if(target AND NOT CMAKE_CXX_COMPILER_LOADED)
    message(FATAL_ERROR "quillrt_add_app(${name}): the runtime is C++; enable CXX in the app's "
                        "project too (project(NAME LANGUAGES C CXX))")
  endif()
  if(target STREQUAL "host")
    add_executable(${name} ${ARGN})
    target_link_libraries(${name} PRIVATE quillrt quillsim_frontend)
    quill_process_image(${name} APP)
  elseif(target STREQUAL "arm")
    # The same target name as on the host, so the app's own CMakeLists can name it on both;
    # only the file says what it is.
    add_executable(${name} ${ARGN})
    set_target_properties(${name} PROPERTIES SUFFIX .elf)
    target_link_libraries(${name} PRIVATE quillrt quill_arm_app)
  else()
    message(FATAL_ERROR "quillrt_add_app(${name}): add the quill project first "
                        "(add_subdirectory(path/to/quill))")
  endif()
  # With no build type an app would have no debug information, and its crash reports no file
  # and line; a build type the app's project chose decides for itself.
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(NOT CMAKE_BUILD_TYPE AND NOT multi_config)
    target_compile_options(${name} PRIVATE -g)
  endif()
  cmake_path(GET CMAKE_CURRENT_FUNCTION_LIST_DIR PARENT_PATH quill_root)
  if(PROJECT_SOURCE_DIR STREQUAL quill_root)
    target_link_libraries(${name} PRIVATE quill_warnings)
  endif()
endfunction()
