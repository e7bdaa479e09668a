// SPDX-License-Identifier: BSD-2-Clause
// The scan this platform splits with, PlatformScan, chosen by CPU and by C
// library from counts and timings (bench/). STRESEP_SCAN, set by CMake, can
// force either scan: STRESEP_SCAN_LIBRARY or STRESEP_SCAN_BYTES.
#ifndef STRESEP_SCAN_HPP
#define STRESEP_SCAN_HPP

#include "scan/bytes.hpp"
#include "scan/library.hpp"

#include <string.h> // the C library's own macros (__GLIBC__)

#define STRESEP_SCAN_AUTO 0
#define STRESEP_SCAN_LIBRARY 1
#define STRESEP_SCAN_BYTES 2
#ifndef STRESEP_SCAN
#define STRESEP_SCAN STRESEP_SCAN_AUTO
#endif

#if STRESEP_SCAN == STRESEP_SCAN_AUTO
#if defined(__x86_64__) && defined(__GLIBC__)
// x86-64, glibc: strchrnul, strcspn and memchr are vectorised (SSE2/AVX2).
// Handing over after 6 inline bytes splits 8-64 byte tokens at 0.9-1.1 of
// strsep's time and 1 KiB ones at 0.3 (bench/results/summary.md).
#define STRESEP_SCAN_CHOSEN STRESEP_SCAN_LIBRARY
#else
// PowerPC, glibc: strcspn costs 3.5 instructions a byte, the byte loop 3 a
// letter; every cell at or below 0.99 of strsep's instructions but prose of
// 1 KiB with three delimiters (bench/results/target.md). musl (x86-64,
// counted under qemu): its strcspn is plain C, and the library scan cost
// 2.3-2.7 times the byte loop with three delimiters. Other CPUs: not yet
// measured.
#define STRESEP_SCAN_CHOSEN STRESEP_SCAN_BYTES
#endif
#else
#define STRESEP_SCAN_CHOSEN STRESEP_SCAN
#endif

namespace stresep_internal {
namespace {
#if STRESEP_SCAN_CHOSEN == STRESEP_SCAN_LIBRARY
template <bool kOne>
using PlatformScan = LibraryScan<kOne>;
#elif STRESEP_SCAN_CHOSEN == STRESEP_SCAN_BYTES
template <bool kOne>
using PlatformScan = ByteScan<kOne>;
#else
#error "STRESEP_SCAN: STRESEP_SCAN_AUTO, STRESEP_SCAN_LIBRARY or STRESEP_SCAN_BYTES"
#endif
} // namespace
} // namespace stresep_internal

#endif
