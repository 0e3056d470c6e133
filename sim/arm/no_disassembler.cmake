# quill-run finds no_disassembler.c's library, under the soname of the LLVM the recompiler
# links, before LLVM itself: a DT_RPATH (not a DT_RUNPATH, which would serve only quill-run's
# own dependencies) naming lib/runner beside the executable, in the build tree and installed.
# A recompiler that links no LLVM leaves quill-run as it is.
get_target_property(dynarmic_library dynarmic::dynarmic LOCATION)
find_program(READELF readelf)
if(dynarmic_library AND READELF)
  execute_process(COMMAND ${READELF} -d ${dynarmic_library} OUTPUT_VARIABLE dynarmic_dynamic
                  ERROR_QUIET)
  string(REGEX MATCH "libLLVM-([0-9]+)\\.so\\.[0-9]+" llvm_soname "${dynarmic_dynamic}")
endif()
if(llvm_soname)
  set(llvm_version ${CMAKE_MATCH_1})
  set(no_disassembler_map ${CMAKE_CURRENT_BINARY_DIR}/no_disassembler.map)
  file(WRITE ${no_disassembler_map} "LLVM_${llvm_version} { global: LLVM*; local: *; };\n")
  add_library(quill_no_disassembler SHARED ${CMAKE_CURRENT_LIST_DIR}/no_disassembler.c)
  target_link_libraries(quill_no_disassembler PRIVATE quill_warnings)
  target_link_options(quill_no_disassembler PRIVATE -Wl,-soname,${llvm_soname}
                      -Wl,--version-script=${no_disassembler_map})
  set_target_properties(quill_no_disassembler PROPERTIES
    OUTPUT_NAME LLVM-${llvm_version} SUFFIX .so.1 PREFIX lib
    LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib/runner
    LINK_DEPENDS ${no_disassembler_map})
  add_dependencies(quill-run quill_no_disassembler)
  target_link_options(quill-run PRIVATE -Wl,--disable-new-dtags)
  set_target_properties(quill-run PROPERTIES BUILD_RPATH "\$ORIGIN/lib/runner"
                        INSTALL_RPATH "\$ORIGIN/../lib/quill/runner")
  install(TARGETS quill_no_disassembler LIBRARY DESTINATION lib/quill/runner)
endif()
