// SPDX-License-Identifier: BSD-2-Clause
// The scan this platform splits with, PlatformScan, and only that one
// included: chosen by compiler, CPU and C library from counts and timings
// (doc/performance.md). STRESEP_SCAN, set by CMake, can force one:
// STRESEP_SCAN_LIBC_SEARCH, STRESEP_SCAN_BYTE_LOOP or STRESEP_SCAN_LANE_COMPARE;
// or the compact routine, STRESEP_SCAN_COMPACT, which builds for size take.
#ifndef STRESEP_SCAN_HPP
#define STRESEP_SCAN_HPP

#include "stresep_extensions.hpp"

#include <string.h> // the C library's own macros (__GLIBC__)

#define STRESEP_SCAN_AUTO 0
#define STRESEP_SCAN_LIBC_SEARCH 1
#define STRESEP_SCAN_BYTE_LOOP 2
#define STRESEP_SCAN_LANE_COMPARE 3
#define STRESEP_SCAN_COMPACT 4
#ifndef STRESEP_SCAN
#define STRESEP_SCAN STRESEP_SCAN_AUTO
#endif

#if STRESEP_SCAN != STRESEP_SCAN_AUTO
#define STRESEP_SCAN_CHOSEN STRESEP_SCAN
#elif defined(__OPTIMIZE_SIZE__)
// Built for size (-Os, -Oz), whatever the CPU: one loop, under a third of
// the core's copies over the plainest scan (doc/performance.md, Code size).
#define STRESEP_SCAN_CHOSEN STRESEP_SCAN_COMPACT
#elif !STRESEP_GNU
// The portable path takes the one scan without vector types. MSVC defines
// neither __GNUC__ nor __x86_64__ and __aarch64__ (its own are _M_X64 and
// _M_ARM64), so it takes this path on every CPU.
#define STRESEP_SCAN_CHOSEN STRESEP_SCAN_BYTE_LOOP
#elif defined(__x86_64__) && defined(__GLIBC__)
// glibc's strchrnul, strcspn and memchr use vector instructions on x86-64.
#define STRESEP_SCAN_CHOSEN STRESEP_SCAN_LIBC_SEARCH
#elif (defined(__aarch64__) && defined(__GLIBC__)) ||                                              \
    (defined(__x86_64__) && defined(STRESEP_LIBC_MUSL))
// Their strchrnul and strnlen are fast, their strcspn goes a byte at a time.
// musl defines no macro of its own: the musl build gives STRESEP_LIBC_MUSL.
#define STRESEP_SCAN_CHOSEN STRESEP_SCAN_LANE_COMPARE
#else
// PowerPC with glibc, where the byte loop costs fewer instructions a byte
// than the C library; and every platform not measured (Windows, macOS,
// bare metal, other CPUs), where the portable scan is the one choice that
// does not rest on figures taken elsewhere.
#define STRESEP_SCAN_CHOSEN STRESEP_SCAN_BYTE_LOOP
#endif

#if !STRESEP_GNU && STRESEP_SCAN_CHOSEN != STRESEP_SCAN_BYTE_LOOP &&                               \
    STRESEP_SCAN_CHOSEN != STRESEP_SCAN_COMPACT
#error "STRESEP_SCAN: the portable path has only STRESEP_SCAN_BYTE_LOOP and STRESEP_SCAN_COMPACT"
#endif

#if STRESEP_SCAN_CHOSEN == STRESEP_SCAN_LIBC_SEARCH
#include "scan/libc_search.hpp"
namespace stresep_internal {
namespace {
template <bool kOne>
using PlatformScan = LibcSearchScan<kOne>;
} // namespace
} // namespace stresep_internal
#elif STRESEP_SCAN_CHOSEN == STRESEP_SCAN_BYTE_LOOP
#include "scan/byte_loop.hpp"
namespace stresep_internal {
namespace {
template <bool kOne>
using PlatformScan = ByteLoopScan<kOne>;
} // namespace
} // namespace stresep_internal
#elif STRESEP_SCAN_CHOSEN == STRESEP_SCAN_LANE_COMPARE
#include "scan/lane_compare.hpp"
namespace stresep_internal {
namespace {
template <bool kOne>
using PlatformScan = LaneCompareScan<kOne>;
} // namespace
} // namespace stresep_internal
#elif STRESEP_SCAN_CHOSEN == STRESEP_SCAN_COMPACT
// No scan: the routine is compact_token, whole.
#include "scan/compact.hpp"
#else
#error                                                                                             \
    "STRESEP_SCAN: STRESEP_SCAN_AUTO, STRESEP_SCAN_LIBC_SEARCH, STRESEP_SCAN_BYTE_LOOP, STRESEP_SCAN_LANE_COMPARE or STRESEP_SCAN_COMPACT"
#endif

#endif
