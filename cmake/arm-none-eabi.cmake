# The console's ARM11 MPCore (ARMv6K, VFPv2, hard-float calling convention), with Debian's
# arm-none-eabi gcc and newlib.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(CMAKE_C_COMPILER arm-none-eabi-gcc)
set(CMAKE_CXX_COMPILER arm-none-eabi-g++)
set(CMAKE_ASM_COMPILER arm-none-eabi-gcc)
# Executables need the runtime's linker script, so configure-time checks build libraries.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# -mtp=soft: thread-local variables go through __aeabi_read_tp, because the thread-ID register
# holds the thread's local storage page, not its thread pointer.
set(QUILL_ARM_ARCH_FLAGS "-march=armv6k -mtune=mpcore -mfloat-abi=hard -mfpu=vfp -marm -mtp=soft")
set(CMAKE_C_FLAGS_INIT "${QUILL_ARM_ARCH_FLAGS} -ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_INIT "${QUILL_ARM_ARCH_FLAGS} -ffunction-sections -fdata-sections")
set(CMAKE_ASM_FLAGS_INIT "${QUILL_ARM_ARCH_FLAGS}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${QUILL_ARM_ARCH_FLAGS}")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
