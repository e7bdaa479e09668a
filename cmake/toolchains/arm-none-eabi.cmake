# SPDX-License-Identifier: BSD-2-Clause
# Bare-metal Cortex-M3 with Debian's arm-none-eabi toolchain (gcc-arm-none-eabi;
# libstdc++-arm-none-eabi-newlib for the C++ headers the routine includes),
# for the static library only: there is no operating system, so no shared
# library, and no GoogleTest; C programs test the library instead
# (.ci/baremetal.sh). One setting, which the presets give:
#   STRESEP_BAREMETAL_LIBC  picolibc (picolibc-arm-none-eabi) or newlib
#                           (libnewlib-arm-none-eabi)
# for example:
#   cmake -B out/m3 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-none-eabi.cmake \
#     -DSTRESEP_BAREMETAL_LIBC=picolibc -DSTRESEP_BUILD_TESTS=OFF -DSTRESEP_BUILD_EXAMPLES=OFF -DSTRESEP_BUILD_TOOLS=OFF
#
# Programs linked with picolibc run under qemu-system-arm -M mps2-an385 with
# semihosting: picolibc's semihosting start-up (it calls exit with main's
# result, which qemu gives back as its own, and reports faults), its code in
# the board's 4 MiB at 0 and its data in the 4 MiB at 0x20000000. Programs
# linked with newlib get its stubs (nosys.specs), as firmware would; to run
# one there, .ci/baremetal.sh links it with newlib's semihosting instead
# (rdimon.specs) and the vectors that newlib lacks.
if(NOT STRESEP_BAREMETAL_LIBC MATCHES "^(picolibc|newlib)$")
  message(FATAL_ERROR "arm-none-eabi.cmake needs STRESEP_BAREMETAL_LIBC: picolibc or newlib")
endif()
# CMake's own test projects (try_compile) read this file again: pass it on.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES STRESEP_BAREMETAL_LIBC)

set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(CMAKE_C_COMPILER arm-none-eabi-gcc)
set(CMAKE_CXX_COMPILER arm-none-eabi-g++)
foreach(tool AR RANLIB NM OBJDUMP READELF)
  string(TOLOWER ${tool} name)
  set(CMAKE_${tool} arm-none-eabi-${name} CACHE FILEPATH "")
endforeach()

set(flags "-mcpu=cortex-m3 -mthumb")
if(STRESEP_BAREMETAL_LIBC STREQUAL picolibc)
  # The specs file puts picolibc's headers first when compiling, too.
  string(APPEND flags " --specs=picolibc.specs")
  set(CMAKE_EXE_LINKER_FLAGS_INIT "--oslib=semihost --crt0=semihost -Wl,--defsym=__flash=0\
,--defsym=__flash_size=0x400000,--defsym=__ram=0x20000000,--defsym=__ram_size=0x400000")
  set(CMAKE_FIND_ROOT_PATH /usr/lib/picolibc/arm-none-eabi)
else()
  set(CMAKE_EXE_LINKER_FLAGS_INIT --specs=nosys.specs)
  set(CMAKE_FIND_ROOT_PATH /usr/lib/arm-none-eabi)
endif()
set(CMAKE_C_FLAGS_INIT "${flags}")
set(CMAKE_CXX_FLAGS_INIT "${flags}")

# The host's libraries and packages are not for the target.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
