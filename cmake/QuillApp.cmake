# quillrt_add_app(NAME SOURCES...)
#
# host: an executable NAME with the simulator and its command-line front end built in; the
#       app's main is renamed by <3ds.h>, and the front end's main runs it as a simulated
#       process.
# arm:  an ARM ELF NAME.elf linked at 0x00100000 with its parameter block first, for the ARM
#       runner and the console.
function(quillrt_add_app name)
  if(QUILL_TARGET STREQUAL "host")
    add_executable(${name} ${ARGN})
    target_link_libraries(${name} PRIVATE quillrt quillsim_frontend quill_warnings)
  else()
    add_executable(${name}.elf ${ARGN})
    target_link_libraries(${name}.elf PRIVATE quillrt quill_warnings quill_arm_app)
  endif()
endfunction()
