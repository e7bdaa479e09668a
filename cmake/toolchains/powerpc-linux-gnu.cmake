# SPDX-License-Identifier: BSD-2-Clause
# 32-bit big-endian PowerPC, System V ABI, with Debian's cross compiler
# (g++-powerpc-linux-gnu), run under qemu-ppc: the target.
set(STRESEP_CROSS_TRIPLE powerpc-linux-gnu)
set(STRESEP_CROSS_QEMU ppc)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
