# What `cmake --install` puts under a prefix, so that an app's project builds against the runtime
# without building it again (find_package(quill REQUIRED), then quillrt_add_app):
#
#   include/3ds.h, include/3ds/       the public headers
#   lib/quill/host/, lib/quill/arm/   the static libraries of each target; arm also holds the
#                                     linker script and the specs (the start code is crt0.s in
#                                     libquillrt.a)
#   bin/quill-run                     the ARM runner (host build)
#   bin/quill-hbx                    the converter to .hbx and RomFS images (host build)
#   lib/quill/runner/                 what quill-run loads in place of the recompiler's unused
#                                     disassembler (sim/arm/no_disassembler.c)
#   lib/cmake/quill/                  the package: quill-config.cmake, one targets file per
#                                     target, quillrt_add_app's files and the arm toolchain file
#
# The host build and the arm build each install their own part; the files they share are the
# same from either. The libraries keep their names, so quillrt_add_app links an installed app
# as it links one in this tree.
set(QUILL_PACKAGE_DIR lib/cmake/quill)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/ DESTINATION include)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/quill-config.cmake
              ${PROJECT_SOURCE_DIR}/cmake/QuillApp.cmake
              ${PROJECT_SOURCE_DIR}/cmake/QuillProcessImage.cmake
              ${PROJECT_SOURCE_DIR}/cmake/arm-none-eabi.cmake
        DESTINATION ${QUILL_PACKAGE_DIR})

# The house's two interface libraries go too: the runtime's archives name them (the warnings
# only as a link-time dependency, so they reach no app's compile).
set(libraries quillrt quill_warnings quill_host_layout)
if(QUILL_TARGET STREQUAL "host")
  list(APPEND libraries quillsim quillsim_cli quillsim_frontend)
  install(TARGETS quill-run quill-hbx DESTINATION bin)
else()
  install(FILES ${PROJECT_SOURCE_DIR}/source/system/arm/quill.ld
                ${PROJECT_SOURCE_DIR}/source/system/arm/quill.specs
          DESTINATION lib/quill/arm)
endif()
install(TARGETS ${libraries} EXPORT quill-${QUILL_TARGET}
        ARCHIVE DESTINATION lib/quill/${QUILL_TARGET})
install(EXPORT quill-${QUILL_TARGET} FILE quill-${QUILL_TARGET}-targets.cmake
        DESTINATION ${QUILL_PACKAGE_DIR})
