# SPDX-License-Identifier: BSD-2-Clause
# macOS, for a check that builds and does not run (.ci/macos.sh): clang for
# STRESEP_MACOS_ARCH (arm64 or x86_64), macOS 13. There is no macOS SDK here,
# so the C headers come from macos-stand-in-sdk/, which declares the few that
# libc++'s <bit> and the routine include, and the C++ headers are Debian's
# libc++ (libc++-N-dev). Without libSystem no program links: CMake's checks
# compile only, and the dylib is linked by lld (lld-N) with its C library
# calls left to be bound at load time. clang and the LLVM tools are found, not
# named: see stresep_find_llvm below.
#   cmake -B out/macos-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/macos.cmake \
#     -DSTRESEP_MACOS_ARCH=arm64 -DSTRESEP_BUILD_TESTS=OFF -DSTRESEP_BUILD_EXAMPLES=OFF -DSTRESEP_BUILD_TOOLS=OFF
if(NOT STRESEP_MACOS_ARCH MATCHES "^(arm64|x86_64)$")
  message(FATAL_ERROR "macos.cmake needs STRESEP_MACOS_ARCH: arm64 or x86_64")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES STRESEP_MACOS_ARCH)

set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR ${STRESEP_MACOS_ARCH})
# stresep_find_llvm(VAR NAME [BESIDE COMPILER]): unless VAR is set already
# (-DVAR=...), sets it to the first found of: NAME in COMPILER's own
# directory, where the tools of its version are (clang's -print-prog-name);
# NAME on PATH; the newest NAME-N on PATH, as Debian's versioned packages
# install them (llvm-ar-14, llvm-ar-15, ...). Stops with an error if there is
# none.
function(stresep_find_llvm var name)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "BESIDE" "")
  if(${var})
    return()
  endif()
  set(found)
  if(arg_BESIDE)
    execute_process(COMMAND ${arg_BESIDE} -print-prog-name=${name} OUTPUT_VARIABLE beside
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(IS_ABSOLUTE "${beside}" AND EXISTS "${beside}")
      set(found ${beside})
    endif()
  endif()
  if(NOT found)
    find_program(found_${name} ${name} NO_CACHE)
    set(found ${found_${name}})
  endif()
  if(NOT found)
    set(newest -1)
    string(REPLACE ":" ";" path "$ENV{PATH}")
    foreach(dir IN LISTS path)
      file(GLOB candidates "${dir}/${name}-[0-9]*")
      foreach(candidate IN LISTS candidates)
        get_filename_component(file ${candidate} NAME)
        string(LENGTH "${name}-" prefix)
        string(SUBSTRING ${file} ${prefix} -1 version)
        if(version MATCHES "^[0-9]+$" AND version GREATER newest)
          set(newest ${version})
          set(found ${candidate})
        endif()
      endforeach()
    endforeach()
  endif()
  if(NOT found)
    message(FATAL_ERROR "macos.cmake: no ${name}, and no ${name}-N, on PATH; install LLVM's "
                        "(on Debian: clang, llvm, lld and libc++-dev, or their -N packages) or "
                        "give its path with -D${var}=...")
  endif()
  set(${var} ${found} PARENT_SCOPE)
endfunction()

# clang++, and the clang beside it, of the same version.
stresep_find_llvm(CMAKE_CXX_COMPILER clang++)
if(NOT CMAKE_C_COMPILER)
  find_program(cxx ${CMAKE_CXX_COMPILER} NO_CACHE REQUIRED)
  get_filename_component(cxx_dir ${cxx} DIRECTORY)
  get_filename_component(cxx_file ${CMAKE_CXX_COMPILER} NAME)
  string(REPLACE "clang++" "clang" c_file ${cxx_file})
  if(NOT EXISTS ${cxx_dir}/${c_file})
    message(FATAL_ERROR "macos.cmake: ${cxx} has no ${c_file} beside it; give -DCMAKE_C_COMPILER=...")
  endif()
  set(CMAKE_C_COMPILER ${cxx_dir}/${c_file})
endif()
set(CMAKE_C_COMPILER_TARGET ${STRESEP_MACOS_ARCH}-apple-macos13)
set(CMAKE_CXX_COMPILER_TARGET ${STRESEP_MACOS_ARCH}-apple-macos13)
set(CMAKE_OSX_SYSROOT ${CMAKE_CURRENT_LIST_DIR}/macos-stand-in-sdk)
set(CMAKE_CXX_FLAGS_INIT -stdlib=libc++)
foreach(tool IN ITEMS AR RANLIB NM)
  string(TOLOWER ${tool} name)
  stresep_find_llvm(CMAKE_${tool} llvm-${name} BESIDE ${CMAKE_CXX_COMPILER})
  set(CMAKE_${tool} ${CMAKE_${tool}} CACHE FILEPATH "")
endforeach()

set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-fuse-ld=lld -nostdlib -Wl,-undefined,dynamic_lookup")
