# SPDX-License-Identifier: BSD-2-Clause
# A Linux target built with one of Debian's cross compilers (g++-TRIPLE, with
# the target's libraries under /usr/TRIPLE). Test programs run under user-mode
# emulation (qemu-user), so ctest works as on the host. Two settings, which the
# presets give for each target:
#   STRESEP_CROSS_TRIPLE  the compilers' prefix, such as aarch64-linux-gnu
#   STRESEP_CROSS_QEMU    the CPU in qemu-user's program name, such as aarch64
# for example:
#   cmake -B out/aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/linux-cross.cmake \
#     -DSTRESEP_CROSS_TRIPLE=aarch64-linux-gnu -DSTRESEP_CROSS_QEMU=aarch64
if(NOT STRESEP_CROSS_TRIPLE OR NOT STRESEP_CROSS_QEMU)
  message(FATAL_ERROR "linux-cross.cmake needs STRESEP_CROSS_TRIPLE and STRESEP_CROSS_QEMU")
endif()
# CMake's own test projects (try_compile) read this file again: pass them both.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES STRESEP_CROSS_TRIPLE STRESEP_CROSS_QEMU)

set(triple ${STRESEP_CROSS_TRIPLE})
set(CMAKE_SYSTEM_NAME Linux)
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR ${triple})

set(CMAKE_C_COMPILER ${triple}-gcc)
set(CMAKE_CXX_COMPILER ${triple}-g++)
set(CMAKE_NM ${triple}-nm CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${triple}-objdump CACHE FILEPATH "")
set(CMAKE_READELF ${triple}-readelf CACHE FILEPATH "")
set(CMAKE_AR ${triple}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${triple}-ranlib CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -L makes the target's loader find its libraries under /usr/TRIPLE, but the
# loader still reads the host's cache of libraries (/etc/ld.so.cache), and
# where the host has libraries of the same kind (an x86-64 host's 32-bit ones,
# for i686) it loads those, of another version. The search path goes first.
set(CMAKE_CROSSCOMPILING_EMULATOR
  qemu-${STRESEP_CROSS_QEMU} -L /usr/${triple} -E LD_LIBRARY_PATH=/usr/${triple}/lib)

# The host's GoogleTest is for the host: build it for the target from source.
set(STRESEP_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "")
