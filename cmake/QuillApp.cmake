# quillrt_add_app(NAME SOURCES... [TITLE T] [DESCRIPTION D] [AUTHOR A] [ICON PNG] [ROMFS DIR])
#
# host: an executable NAME with the simulator and its command-line front end built in; the
#       front end takes the executable's start and runs the app's own main, whatever its form,
#       as a simulated process.
#       The app's objects are the process's, with the runtime's (QuillProcessImage.cmake).
# arm:  the target NAME too, whose file is an ARM ELF NAME.elf linked at 0x00100000 with its
#       parameter block first, for the ARM runner and the console, and beside it NAME.hbx,
#       the file a homebrew loader starts, with the title (NAME when not given), description,
#       author and icon (a PNG of any size; a default one when not given) the loader shows.
# ROMFS DIR: the files under DIR become the app's read-only file system, romfs:/. The image is
#       attached to the executable of either target (section .quill.romfs), where the runner
#       finds it, and goes into NAME.hbx.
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
    # The relocations stay in the executable: the converter to .hbx needs every word that
    # holds an address.
    -Wl,--emit-relocs
    -Wl,-Map=$<TARGET_FILE:$<TARGET_PROPERTY:NAME>>.map)
  set_property(TARGET quill_arm_app APPEND PROPERTY INTERFACE_LINK_DEPENDS
    ${QUILL_ARM_LINK_DIR}/quill.specs ${QUILL_ARM_LINK_DIR}/quill.ld)
endif()

function(quillrt_add_app name)
  cmake_parse_arguments(PARSE_ARGV 1 app "" "TITLE;DESCRIPTION;AUTHOR;ICON;ROMFS" "")
  set(sources ${app_UNPARSED_ARGUMENTS})
  get_property(target GLOBAL PROPERTY QUILL_TARGET)
  # The runtime is C++, so even a C app links as C++, which CMake can do only where the
  # caller's project enabled the language.
  if(target AND NOT CMAKE_CXX_COMPILER_LOADED)
    message(FATAL_ERROR "quillrt_add_app(${name}): the runtime is C++; enable CXX in the app's "
                        "project too (project(NAME LANGUAGES C CXX))")
  endif()
  if(target STREQUAL "host")
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE quillrt quillsim_frontend)
    quill_process_image(${name} APP)
  elseif(target STREQUAL "arm")
    # The same target name as on the host, so the app's own CMakeLists can name it on both;
    # only the file says what it is.
    add_executable(${name} ${sources})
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
  _quillrt_app_files(${name} ${target})
  cmake_path(GET CMAKE_CURRENT_FUNCTION_LIST_DIR PARENT_PATH quill_root)
  if(PROJECT_SOURCE_DIR STREQUAL quill_root)
    target_link_libraries(${name} PRIVATE quill_warnings)
  endif()
endfunction()

# The RomFS image attached to the executable, and on arm the .hbx beside it. Reads the
# caller's parsed arguments (app_*).
function(_quillrt_app_files name target)
  get_property(tool GLOBAL PROPERTY QUILL_HBX_TOOL)
  get_property(tool_target GLOBAL PROPERTY QUILL_HBX_TOOL_TARGET)
  if(tool_target)
    add_dependencies(${name} ${tool_target})
  endif()
  if(app_ROMFS)
    cmake_path(ABSOLUTE_PATH app_ROMFS BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    file(GLOB_RECURSE romfs_files CONFIGURE_DEPENDS ${app_ROMFS}/*)
    set(image ${CMAKE_CURRENT_BINARY_DIR}/${name}.romfs)
    add_custom_command(OUTPUT ${image} COMMAND ${tool} --romfs-image ${app_ROMFS} ${image}
                       DEPENDS ${romfs_files} ${tool_target} VERBATIM)
    add_custom_target(${name}_romfs DEPENDS ${image})
    add_dependencies(${name} ${name}_romfs)
    # A new image links the executable again, which takes the new one.
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${image})
    add_custom_command(TARGET ${name} POST_BUILD
                       COMMAND ${CMAKE_OBJCOPY} --add-section .quill.romfs=${image}
                               $<TARGET_FILE:${name}> VERBATIM)
  endif()
  if(NOT target STREQUAL "arm")
    return()
  endif()
  set(title ${name})
  if(DEFINED app_TITLE)
    set(title ${app_TITLE})
  endif()
  set(options --title ${title})
  # An empty argument would vanish from the command, and its option take the next one's place.
  if(app_DESCRIPTION)
    list(APPEND options --description ${app_DESCRIPTION})
  endif()
  if(app_AUTHOR)
    list(APPEND options --author ${app_AUTHOR})
  endif()
  if(app_ICON)
    cmake_path(ABSOLUTE_PATH app_ICON BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND options --icon ${app_ICON})
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${app_ICON})
  endif()
  add_custom_command(TARGET ${name} POST_BUILD
                     COMMAND ${tool} $<TARGET_FILE:${name}>
                             $<TARGET_FILE_DIR:${name}>/${name}.hbx ${options} VERBATIM)
endfunction()
