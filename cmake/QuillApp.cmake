# quillrt_add_app(NAME SOURCES...)
#
# host: an executable NAME with the simulator and its command-line front end built in; the
#       app's main is renamed by <3ds.h>, and the front end's main runs it as a simulated
#       process.
# arm:  an ARM ELF NAME.elf linked at 0x00100000 with its parameter block first, for the ARM
#       runner and the console.

if(QUILL_TARGET STREQUAL "arm" AND NOT TARGET quill_arm_app)
  # How a console executable is linked: the runtime's own entry code in place of newlib's
  # (quill.specs keeps only gcc's init/fini framing), its linker script, and no unused
  # sections.
  set(QUILL_ARM_LINK_DIR ${CMAKE_CURRENT_LIST_DIR}/../source/system/arm)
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
  if(QUILL_TARGET STREQUAL "host")
    add_executable(${name} ${ARGN})
    target_link_libraries(${name} PRIVATE quillrt quillsim_frontend quill_warnings)
  else()
    add_executable(${name}.elf ${ARGN})
    target_link_libraries(${name}.elf PRIVATE quillrt quill_warnings quill_arm_app)
  endif()
endfunction()
