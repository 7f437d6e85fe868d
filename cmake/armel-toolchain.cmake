# armel-toolchain.cmake - the board build: Debian's ARM EABI cross compiler
# (armel: ARMv5TE, ARM state, soft float, little endian) against the board's
# libraries that scripts/armel_sysroot unpacks in PANEL_ARMEL_SYSROOT.
#
# Programs built with it run on the PC through qemu-arm with an ARM926 core
# (an ARMv5TE of the board's class, so an instruction the board lacks traps)
# and the sysroot as the library prefix; ctest and GoogleTest's discovery go
# through the same emulator. scripts/build-arm passes this file.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabi)

set(CMAKE_C_COMPILER arm-linux-gnueabi-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabi-g++)
set(CMAKE_ASM_COMPILER arm-linux-gnueabi-gcc)
set(CMAKE_C_FLAGS_INIT "-march=armv5te -marm")
set(CMAKE_CXX_FLAGS_INIT "-march=armv5te -marm")
set(CMAKE_ASM_FLAGS_INIT "-march=armv5te -marm")

# try_compile projects read this file again: the sysroot travels with them.
if(NOT PANEL_ARMEL_SYSROOT)
  if(DEFINED ENV{PANEL_ARMEL_SYSROOT})
    set(PANEL_ARMEL_SYSROOT "$ENV{PANEL_ARMEL_SYSROOT}")
  else()
    set(PANEL_ARMEL_SYSROOT /opt/oven-panel/armel-sysroot)
  endif()
endif()
set(PANEL_ARMEL_SYSROOT "${PANEL_ARMEL_SYSROOT}" CACHE PATH "The board's libraries (scripts/armel_sysroot)")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PANEL_ARMEL_SYSROOT)
if(NOT EXISTS "${PANEL_ARMEL_SYSROOT}/.packages")
  message(FATAL_ERROR "no armel sysroot in ${PANEL_ARMEL_SYSROOT}: run scripts/setup")
endif()

# The C library and libstdc++ come with the compiler; everything else only
# from the sysroot, never from the PC.
set(CMAKE_FIND_ROOT_PATH "${PANEL_ARMEL_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_DIR} "")
set(ENV{PKG_CONFIG_LIBDIR} "${PANEL_ARMEL_SYSROOT}/usr/lib/arm-linux-gnueabi/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${PANEL_ARMEL_SYSROOT}")
# Libraries that the sysroot's libraries need in turn (libpng: libz).
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-Wl,-rpath-link,${PANEL_ARMEL_SYSROOT}/usr/lib/arm-linux-gnueabi:${PANEL_ARMEL_SYSROOT}/lib/arm-linux-gnueabi")

find_program(PANEL_QEMU_ARM qemu-arm REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${PANEL_QEMU_ARM};-cpu;arm926;-L;${PANEL_ARMEL_SYSROOT}")
