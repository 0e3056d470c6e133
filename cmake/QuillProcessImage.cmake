# quill_process_image(TARGET [APP])
#
# Host only. Links TARGET (an executable, or every executable that links the library TARGET)
# with a linker-script fragment that keeps the simulated process's own
# objects apart from the host program's: the runtime's (libquillrt.a) and, with APP, TARGET's
# own object files (the app's sources). Their code, their writable data, their zero-initialised
# data and their constructor and destructor lists each go into an output section of their own,
# with start and end symbols (__quill_process_text_start, ..._data_, ..._bss_, ..._init_array_,
# ..._fini_array_). With them the loader loads every process's data afresh (sim/host/
# host_image.h), and start-up and exit run the process's constructors and destructors inside
# the process (source/system/host/process_code.h). The fragment is inserted into the linker's
# default script, whose own statements come after it and so only get the rest.
function(quill_process_image target)
  cmake_parse_arguments(P "APP" "" "" ${ARGN})
  set(files "*libquillrt.a:*")
  if(P_APP)
    list(APPEND files "*/${target}.dir/*")
  endif()
  set(text "")
  set(data "")
  set(bss "")
  set(init "")
  set(fini "")
  foreach(f ${files})
    string(APPEND text "    ${f}(.text .text.*)\n")
    string(APPEND data "    ${f}(.data .data.*)\n")
    string(APPEND bss "    ${f}(.bss .bss.* COMMON)\n")
    string(APPEND init "    KEEP(${f}(.init_array))\n")
    string(APPEND fini "    KEEP(${f}(.fini_array))\n")
  endforeach()
  set(script ${CMAKE_BINARY_DIR}/process_image/${target}.ld)
  file(CONFIGURE OUTPUT ${script} @ONLY CONTENT [[
/* The simulated process's objects, apart from the host program's (cmake/QuillProcessImage.cmake).
 * Constructors with a priority (a sanitizer's among them) are left to the host program. */
SECTIONS
{
  .quill_process_text : ALIGN(16)
  {
    __quill_process_text_start = .;
@text@    __quill_process_text_end = .;
  }
}
INSERT BEFORE .text;
SECTIONS
{
  .quill_process_init_array : ALIGN(8)
  {
    __quill_process_init_array_start = .;
@init@    __quill_process_init_array_end = .;
  }
  .quill_process_fini_array : ALIGN(8)
  {
    __quill_process_fini_array_start = .;
@fini@    __quill_process_fini_array_end = .;
  }
}
INSERT BEFORE .init_array;
SECTIONS
{
  .quill_process_data : ALIGN(64)
  {
    __quill_process_data_start = .;
@data@    __quill_process_data_end = .;
  }
}
INSERT BEFORE .data;
SECTIONS
{
  .quill_process_bss (NOLOAD) : ALIGN(64)
  {
    __quill_process_bss_start = .;
@bss@    __quill_process_bss_end = .;
  }
}
INSERT BEFORE .bss;
]])
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_link_options(${target} PRIVATE "LINKER:-T,${script}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
  else()
    target_link_options(${target} INTERFACE "LINKER:-T,${script}")
    set_property(TARGET ${target} APPEND PROPERTY INTERFACE_LINK_DEPENDS ${script})
  endif()
endfunction()
