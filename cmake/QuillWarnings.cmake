# Warnings are errors on every target: the console build must stay as clean as the host one.
add_library(quill_warnings INTERFACE)
target_compile_options(quill_warnings INTERFACE
  -Wall -Wextra -Werror -Wno-unused-parameter
  $<$<COMPILE_LANGUAGE:CXX>:-Wno-missing-field-initializers>)

# Host executables are non-PIE with their image above the console's address ranges, so that
# every address of the image fits the console's 32-bit words and no host allocation can land
# on the ranges the simulator maps at console addresses.
add_library(quill_host_layout INTERFACE)
if(NOT CMAKE_SYSTEM_PROCESSOR STREQUAL "arm")
  target_compile_options(quill_host_layout INTERFACE -fno-pie)
  target_link_options(quill_host_layout INTERFACE -no-pie -Wl,-Ttext-segment=0x30000000)
endif()
