// SPDX-License-Identifier: BSD-2-Clause
// A token's cost grows with its length alone, whatever its escapes. Counted
// here without a clock: the bytes each scan hands to the C library's string
// functions while it splits one long token dense in escapes, at 500 escapes
// and at 2,000. Linear work grows four times; a search that runs to the
// token's end after each escape grows sixteen.
//
// The counting functions stand in for the C library's in this unit only:
// declared in the routine's namespace before its headers, with the C
// library's signatures, they are what the scans' and the core's unqualified
// calls find. What the scans search inline
// (the span search, the byte loop) is not counted; bench/launch/escapes.sh
// counts it, in instructions.
#include <stddef.h>
#include <string.h>

namespace stresep_internal {
namespace {

// The bytes handed to the functions below since the last reset. Each build
// calls only some of them (strchr where strchrnul is missing, ...).
thread_local size_t g_library_bytes = 0;

inline size_t through(const char *from, const char *found) {
  return static_cast<size_t>(found - from) + 1;
}

#if (defined(STRESEP_USE_STRCHRNUL) && STRESEP_USE_STRCHRNUL) ||                                   \
    (!defined(STRESEP_USE_STRCHRNUL) && defined(__GLIBC__))
[[maybe_unused]] inline char *strchrnul(const char *p, int c) {
  const char *const r = ::strchrnul(p, c);
  g_library_bytes += through(p, r);
  return const_cast<char *>(r);
}
#endif
[[maybe_unused]] inline char *strchr(const char *p, int c) {
  const char *const r = ::strchr(p, c);
  g_library_bytes += r != nullptr ? through(p, r) : ::strlen(p) + 1;
  return const_cast<char *>(r);
}
[[maybe_unused]] inline void *memchr(const void *p, int c, size_t n) {
  const void *const r = ::memchr(p, c, n);
  g_library_bytes +=
      r != nullptr ? through(static_cast<const char *>(p), static_cast<const char *>(r)) : n;
  return const_cast<void *>(r);
}
[[maybe_unused]] inline size_t strcspn(const char *p, const char *set) {
  const size_t n = ::strcspn(p, set);
  g_library_bytes += n + 1;
  return n;
}
[[maybe_unused]] inline size_t strnlen(const char *p, size_t max) {
  const size_t n = ::strnlen(p, max);
  g_library_bytes += n < max ? n + 1 : n;
  return n;
}
[[maybe_unused]] inline size_t strlen(const char *p) {
  const size_t n = ::strlen(p);
  g_library_bytes += n + 1;
  return n;
}
[[maybe_unused]] inline void *memmove(void *dst, const void *src, size_t n) {
  g_library_bytes += n;
  return ::memmove(dst, src, n);
}
[[maybe_unused]] inline void *memset(void *p, int c, size_t n) {
  g_library_bytes += n;
  return ::memset(p, c, n);
}

} // namespace
} // namespace stresep_internal

// The routine's headers after the counting functions, so that they find them.
#include "scan/byte_loop.hpp"
#if STRESEP_GNU
#include "scan/lane_compare.hpp"
#include "scan/libc_search.hpp"
#endif
#include "stresep_core.hpp"

#include "support/reference_stresep.hpp"
#include "support/walk.hpp"

#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using stresep_internal::next_token;

struct Scan {
  const char *name;
  Splitter split;
};
#if STRESEP_GNU
// The lane compare scan as this platform takes it, and the other way of its
// one-delimiter search.
template <bool kOne>
using LaneCompare = stresep_internal::LaneCompareScan<kOne>;
template <bool kOne>
using LaneCompareOtherWay =
    stresep_internal::LaneCompareScan<kOne, !stresep_internal::lanes::kCheapSplat>;
#endif
const Scan kScans[] = {
    {"ByteLoopScan", next_token<stresep_internal::ByteLoopScan>},
#if STRESEP_GNU
    {"LibcSearchScan", next_token<stresep_internal::LibcSearchScan>},
    {"LaneCompareScan", next_token<LaneCompare>},
    {"LaneCompareScanOtherWay", next_token<LaneCompareOtherWay>},
#endif
};

// One delimiter, three (the inline sets) and sixteen.
const char *const kDelimSets[] = {",", ",;:", ",;:|\t !#$&*+/<=>"};

// What repeats through the token: an escaped escape every 4 bytes; one every
// 72 (past the span search's 64 bytes); an escaped delimiter every 20.
const std::string kUnits[] = {"%%ab", "%%" + std::string(70, 'x'), "%," + std::string(18, 'y')};

// The tokens of `line`, split with `split`.
std::vector<std::string> tokens_of(Splitter split, std::string line, const char *delim) {
  std::vector<std::string> out;
  char *cursor = line.data();
  while (const char *tok = split(&cursor, delim, '%'))
    out.emplace_back(tok);
  return out;
}

// The bytes that `split` hands to the C library over `repeats` units, then a
// short token; with `check`, its tokens must be the model's (whose own cost is
// quadratic: the smaller token only).
std::size_t library_bytes(Splitter split, const std::string &unit, std::size_t repeats,
                          const char *delim, bool check) {
  std::string line;
  for (std::size_t i = 0; i < repeats; ++i)
    line += unit;
  line += delim[0];
  line += "end";
  std::string ours = line;
  char *cursor = ours.data();
  std::size_t calls = 0;
  stresep_internal::g_library_bytes = 0;
  while (split(&cursor, delim, '%') != nullptr)
    ++calls;
  const std::size_t bytes = stresep_internal::g_library_bytes;
  EXPECT_EQ(calls, 2u);
  if (check) {
    EXPECT_EQ(tokens_of(split, line, delim), tokens_of(reference_stresep, line, delim));
  }
  return bytes;
}

TEST(Linear, LibraryWorkGrowsWithTheTokenAlone) {
  for (const Scan &scan : kScans)
    for (const char *delim : kDelimSets)
      for (const std::string &unit : kUnits) {
        SCOPED_TRACE(std::string(scan.name) + ", delim \"" + show_bytes(delim) + "\", unit \"" +
                     unit.substr(0, 4) + "...\" of " + std::to_string(unit.size()));
        const std::size_t small = library_bytes(scan.split, unit, 500, delim, true);
        const std::size_t large = library_bytes(scan.split, unit, 2000, delim, false);
        // Four times the token: four times the work, and a little more for
        // the windows that grow; sixteen times would be quadratic.
        EXPECT_LE(large, 5 * small + 4096) << small << " bytes, then " << large;
      }
}

} // namespace
