// SPDX-License-Identifier: BSD-2-Clause
// The scan this platform splits with, PlatformScan, chosen by CPU and by C
// library from counts and timings (bench/). STRESEP_SCAN, set by CMake, can
// force either scan: STRESEP_SCAN_LIBRARY or STRESEP_SCAN_BYTES; or the
// compact routine, STRESEP_SCAN_COMPACT, which builds for size take.
#ifndef STRESEP_SCAN_HPP
#define STRESEP_SCAN_HPP

#include "scan/bytes.hpp"
#include "scan/compact.hpp"
#include "scan/library.hpp"
#include "scan/vector.hpp"

#include <string.h> // the C library's own macros (__GLIBC__)

#define STRESEP_SCAN_AUTO 0
#define STRESEP_SCAN_LIBRARY 1
#define STRESEP_SCAN_BYTES 2
#define STRESEP_SCAN_VECTOR 3
#define STRESEP_SCAN_COMPACT 4
#ifndef STRESEP_SCAN
#define STRESEP_SCAN STRESEP_SCAN_AUTO
#endif

#if STRESEP_SCAN == STRESEP_SCAN_AUTO
#if defined(__OPTIMIZE_SIZE__)
// Built for size (-Os, -Oz), whatever the CPU: one loop, under a third of
// the core's copies over the plainest scan (doc/performance.md, Code size).
#define STRESEP_SCAN_CHOSEN STRESEP_SCAN_COMPACT
#elif defined(__x86_64__) && defined(__GLIBC__)
// x86-64, glibc: strchrnul, strcspn and memchr are vectorised (SSE2/AVX2).
// In the median launch of a PIE program: no escape, one delimiter 0.54-0.59
// of strsep's time; three delimiters 1.04-1.05 (strsep's own strcspn); an
// escape set, one delimiter 0.77-0.81 (bench/results/launch.md, count.md).
#define STRESEP_SCAN_CHOSEN STRESEP_SCAN_LIBRARY
#elif defined(__aarch64__) && defined(__GLIBC__)
// aarch64, glibc: strchrnul, strnlen and memchr are vectorised, strcspn is
// plain C (3.3 instructions a byte). Instructions per token against its
// strsep, counted under qemu (bench/results/target-aarch64.md): 0.54-0.96 in
// every cell with three delimiters and in every one without an escape, where
// the byte loop reached 9.6 and the library scan 1.22. With one delimiter and
// an escape, 1.00 up to 16 bytes, 1.09 at 64, 1.49 at 256 and 1.66 at 1 KiB:
// two passes against strsep's one (the byte loop: 1.20-9.65, the library
// scan: 1.55-1.96).
#define STRESEP_SCAN_CHOSEN STRESEP_SCAN_VECTOR
#elif defined(__x86_64__) && !defined(__GLIBC__)
// x86-64 with musl: strchrnul and strnlen go a word at a time, strcspn a byte
// at a time. Against its strsep, counted under qemu
// (bench/results/target-musl.md): the vector scan 0.39-1.00 in every cell
// but one delimiter with an escape, 1.15-1.23 there; the byte loop 0.37-0.76
// with three delimiters but up to 3.30 with one (1 KiB, no escape); the
// library scan up to 1.84, and 1.00-1.42 with three delimiters.
#define STRESEP_SCAN_CHOSEN STRESEP_SCAN_VECTOR
#else
// PowerPC, glibc: strcspn costs 3.5 instructions a byte, the byte loop 3 a
// letter; every cell at or below 0.99 of strsep's instructions but prose of
// 1 KiB with three delimiters (bench/results/target.md). Other CPUs: not yet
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
#elif STRESEP_SCAN_CHOSEN == STRESEP_SCAN_VECTOR
template <bool kOne>
using PlatformScan = VectorScan<kOne>;
#elif STRESEP_SCAN_CHOSEN == STRESEP_SCAN_COMPACT
// No scan: the routine is compact_token, whole.
#else
#error                                                                                             \
    "STRESEP_SCAN: STRESEP_SCAN_AUTO, STRESEP_SCAN_LIBRARY, STRESEP_SCAN_BYTES, STRESEP_SCAN_VECTOR or STRESEP_SCAN_COMPACT"
#endif
} // namespace
} // namespace stresep_internal

#endif
