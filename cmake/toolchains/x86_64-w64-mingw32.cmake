# SPDX-License-Identifier: BSD-2-Clause
# 64-bit Windows with Debian's MinGW-w64 cross compilers
# (g++-mingw-w64-x86-64-posix: the posix thread model, for std::thread), the
# programs run under wine (wine, wine64), so ctest works as on the host:
#   cmake -B out/mingw -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-w64-mingw32.cmake
# or the mingw preset.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triple x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_NM ${triple}-nm CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${triple}-objdump CACHE FILEPATH "")
set(CMAKE_AR ${triple}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${triple}-ranlib CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs carry their C++ runtime, libgcc and winpthread inside them, so wine
# needs no DLL of the compiler's, and a test program starts from any
# directory: GoogleTest's discovery runs them from the build tree.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# wine, quiet, with its own prefix (its C: drive and registry) in the build
# tree rather than in the home directory. The prefix is made on first use.
set(STRESEP_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH "wine's prefix for the tests")
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEDEBUG=-all WINEPREFIX=${STRESEP_WINEPREFIX} wine)

# The host's GoogleTest is for the host: build it for the target from source.
set(STRESEP_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "")
