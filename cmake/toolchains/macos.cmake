# SPDX-License-Identifier: BSD-2-Clause
# macOS, for a check that builds and does not run (.ci/macos.sh): clang for
# STRESEP_MACOS_ARCH (arm64 or x86_64), macOS 13. There is no macOS SDK here,
# so the C headers come from macos-stand-in-sdk/, which declares the few that
# libc++'s <bit> and the routine include, and the C++ headers are Debian's
# libc++ (libc++-14-dev). Without libSystem no program links: CMake's checks
# compile only, and the dylib is linked by lld (lld-14) with its C library
# calls left to be bound at load time.
#   cmake -B out/macos-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/macos.cmake \
#     -DSTRESEP_MACOS_ARCH=arm64 -DSTRESEP_BUILD_TESTS=OFF -DSTRESEP_BUILD_EXAMPLES=OFF
if(NOT STRESEP_MACOS_ARCH MATCHES "^(arm64|x86_64)$")
  message(FATAL_ERROR "macos.cmake needs STRESEP_MACOS_ARCH: arm64 or x86_64")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES STRESEP_MACOS_ARCH)

set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR ${STRESEP_MACOS_ARCH})
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${STRESEP_MACOS_ARCH}-apple-macos13)
set(CMAKE_CXX_COMPILER_TARGET ${STRESEP_MACOS_ARCH}-apple-macos13)
set(CMAKE_OSX_SYSROOT ${CMAKE_CURRENT_LIST_DIR}/macos-stand-in-sdk)
set(CMAKE_CXX_FLAGS_INIT -stdlib=libc++)
set(CMAKE_AR llvm-ar-14 CACHE FILEPATH "")
set(CMAKE_RANLIB llvm-ranlib-14 CACHE FILEPATH "")
set(CMAKE_NM llvm-nm-14 CACHE FILEPATH "")

set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-fuse-ld=lld -nostdlib -Wl,-undefined,dynamic_lookup")
