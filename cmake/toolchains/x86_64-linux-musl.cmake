# SPDX-License-Identifier: BSD-2-Clause
# x86-64 with musl as the C library (Debian's musl-tools and musl-dev), for the
# two libraries only: there is no C++ runtime for musl here, so neither the
# C++ suite nor the example program can be linked. C programs test the
# libraries instead (tests/c_cases.c, tests/weak_alias.c).
#
# The routine is C++ that needs no C++ runtime. musl-gcc compiles C against
# musl's headers and links against musl; for C++ its settings do not apply,
# so the C++ compiler here is the same gcc driver, given musl's headers in
# place of glibc's. Being gcc and not g++, it links no C++ runtime, so CMake
# finds none to add to the libraries' link lines.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER musl-gcc)
set(CMAKE_CXX_COMPILER musl-gcc)

# The C++ headers (libstdc++'s, header-only use), then musl's C headers, then
# the compiler's own (stddef.h and the like). libstdc++'s configuration asks
# for glibc's version with a macro that musl does not define: none here.
execute_process(COMMAND g++ -xc++ -E -v /dev/null OUTPUT_QUIET ERROR_VARIABLE search)
string(REGEX MATCH "search starts here:\n(.*)End of search list" search "${search}")
string(REGEX MATCHALL "[^ \n]+/c\\+\\+/[^ \n]+" cxx_dirs "${CMAKE_MATCH_1}")
execute_process(COMMAND gcc -print-file-name=include OUTPUT_VARIABLE gcc_dir
                OUTPUT_STRIP_TRAILING_WHITESPACE)
set(flags -nostdinc)
foreach(dir IN LISTS cxx_dirs ITEMS /usr/include/x86_64-linux-musl ${gcc_dir})
  string(APPEND flags " -isystem ${dir}")
endforeach()
# musl defines no macro of its own: STRESEP_LIBC_MUSL tells the routine's
# choice of scan that the C library is musl.
set(CMAKE_CXX_FLAGS_INIT
  "${flags} -include ${CMAKE_CURRENT_LIST_DIR}/musl-no-glibc.h -DSTRESEP_LIBC_MUSL")
