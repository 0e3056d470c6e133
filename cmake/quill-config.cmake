# The installed runtime, for an app's project:
#
#   find_package(quill REQUIRED)        # -DCMAKE_PREFIX_PATH=<prefix>
#   quillrt_add_app(myapp main.c)
#
# The target follows the toolchain, as in the source tree: the host by default, the console
# with -DCMAKE_TOOLCHAIN_FILE=<prefix>/lib/cmake/quill/arm-none-eabi.cmake.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "arm")
  set(QUILL_TARGET arm)
else()
  set(QUILL_TARGET host)
endif()
if(NOT EXISTS ${CMAKE_CURRENT_LIST_DIR}/quill-${QUILL_TARGET}-targets.cmake)
  set(quill_FOUND FALSE)
  set(quill_NOT_FOUND_MESSAGE "${CMAKE_CURRENT_LIST_DIR}/../../.. holds no ${QUILL_TARGET} build "
                              "of the runtime (install the ${QUILL_TARGET} build there)")
  return()
endif()

# What the simulator's archives link with, found as the source tree's build found it.
if(QUILL_TARGET STREQUAL "host")
  include(CMakeFindDependencyMacro)
  find_dependency(Threads)
  find_dependency(PNG)
  find_dependency(CLI11)
  find_dependency(PkgConfig)
  pkg_check_modules(LIBDW REQUIRED IMPORTED_TARGET libdw)
endif()

if(NOT TARGET quillrt)
  include(${CMAKE_CURRENT_LIST_DIR}/quill-${QUILL_TARGET}-targets.cmake)
endif()
set_property(GLOBAL PROPERTY QUILL_TARGET ${QUILL_TARGET})
cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH cmake_dir)
cmake_path(GET cmake_dir PARENT_PATH lib_dir)
set(QUILL_ARM_LINK_DIR ${lib_dir}/quill/arm)
cmake_path(GET lib_dir PARENT_PATH prefix_dir)
set_property(GLOBAL PROPERTY QUILL_HBX_TOOL ${prefix_dir}/bin/quill-hbx)
include(${CMAKE_CURRENT_LIST_DIR}/QuillProcessImage.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/QuillApp.cmake)
