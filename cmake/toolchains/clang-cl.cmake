# SPDX-License-Identifier: BSD-2-Clause
# 64-bit Windows with MSVC's command line, through LLVM's clang-cl, lld-link
# and llvm-lib (clang-14, lld-14, llvm-14), so that CMake takes its MSVC
# branch. There is neither MSVC nor the Windows SDK here: .ci/windows.sh only
# configures with it and reads what CMake would build, and how. CMake's own
# checks compile without linking.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CMAKE_C_COMPILER clang-cl-14)
set(CMAKE_CXX_COMPILER clang-cl-14)
set(CMAKE_C_COMPILER_TARGET x86_64-pc-windows-msvc)
set(CMAKE_CXX_COMPILER_TARGET x86_64-pc-windows-msvc)
set(CMAKE_LINKER lld-link-14)
set(CMAKE_AR llvm-lib-14)
set(CMAKE_RC_COMPILER llvm-rc-14)
set(CMAKE_MT llvm-mt-14)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
