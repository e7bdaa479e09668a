// SPDX-License-Identifier: BSD-2-Clause
// The lane compare scan, for C libraries whose strchrnul and strnlen use
// vector instructions but whose strcspn goes a byte at a time: the scan
// compares the bytes with the stops itself, in vector lanes, over spans that
// the C library shows to lie in the string. Each case takes its own way:
//  - one delimiter, no escape: strchrnul at once;
//  - one delimiter and an escape: strchrnul finds the delimiter, then the
//    bytes before it are compared with the escape (lanes::find);
//  - two or three delimiters: the first bytes inline, then windows of the
//    string that strnlen shows to lie in it, compared with the stops 32
//    bytes at a time;
//  - more delimiters: strcspn, and memchr for the escape.
// The comparisons use GCC vector types (no intrinsics, no assembly), and load
// only bytes known to lie in the string: never past its terminator.
#ifndef STRESEP_SCAN_LANE_COMPARE_HPP
#define STRESEP_SCAN_LANE_COMPARE_HPP

#include "shared.hpp"

#include <bit>
#include <stddef.h>
#include <string.h>

namespace stresep_internal {
namespace {

// Up to four stop bytes, compared with 8 or 16 bytes at once.
template <unsigned kN>
struct LaneStops {
  char stop[kN];

  // The stops among 16 bytes: a word for the first 8 in memory order, one
  // for the last, each byte 0xFF at a stop and 0 elsewhere.
  struct Marks {
    uint64_t low, high;
  };

  // Vector values stay inside these functions: passed or returned, they
  // would take a non-standard ABI on targets without vector registers.
  //
  // The stops among the 16 bytes at p, which lie in the string. A NUL among
  // the stops (a missing delimiter) matches nothing there.
  Marks at16(const char *p) const {
    Bytes16 m;
    match(p, m);
    Marks marks;
    memcpy(&marks, &m, sizeof marks);
    return marks;
  }
  // The same, for 8 bytes.
  uint64_t at8(const char *p) const {
    Bytes8 m;
    match(p, m);
    uint64_t marks;
    memcpy(&marks, &m, sizeof marks);
    return marks;
  }
  // Whether the 32 bytes at p hold a stop: one test for both halves.
  bool any32(const char *p) const {
    Bytes16 m;
    Bytes16 n;
    match(p, m);
    match(p + 16, n);
    m |= n;
    Marks marks;
    memcpy(&marks, &m, sizeof marks);
    return (marks.low | marks.high) != 0;
  }
  bool has(char c) const {
    STRESEP_UNROLL(4)
    for (unsigned i = 0; i < kN; ++i)
      if (c == stop[i])
        return true;
    return false;
  }

  static unsigned first(uint64_t w) { return lanes::first(w); }
  static bool any(Marks m) { return (m.low | m.high) != 0; }
  static unsigned first(Marks m) { return m.low != 0 ? first(m.low) : 8 + first(m.high); }

  // The first stop in [p, q), or q. The bytes from `from` (at or before p)
  // up to q lie in the string, and those before p hold no stop: the last
  // bytes are loaded as the 16 or 8 that end at q.
  STRESEP_ALWAYS_INLINE char *first_in(char *p, char *q, const char *from) const {
    for (; q - p >= 32; p += 32)
      if (any32(p)) {
        const Marks a = at16(p);
        return any(a) ? p + first(a) : p + 16 + first(at16(p + 16));
      }
    if (q - p >= 16) {
      const Marks a = at16(p);
      if (any(a))
        return p + first(a);
      p += 16;
    }
    if (p == q)
      return q;
    if (q - from >= 16) {
      const Marks a = at16(q - 16);
      return any(a) ? q - 16 + first(a) : q;
    }
    return first_in_short(p, q, from);
  }

  // The same, for fewer than 16 bytes from `from` up to q.
  STRESEP_ALWAYS_INLINE char *first_in_short(char *p, char *q, const char *from) const {
    if (q - from >= 8) {
      if (q - p > 8) {
        const uint64_t a = at8(p);
        if (a != 0)
          return p + first(a);
      }
      const uint64_t b = at8(q - 8);
      return b != 0 ? q - 8 + first(b) : q;
    }
    for (; p < q; ++p)
      if (has(*p))
        return p;
    return q;
  }

private:
  using Bytes16 = lanes::Bytes;
  using Bytes8 = lanes::Bytes8;

  // The stops among the bytes at p, as m.
  template <class V>
  STRESEP_ALWAYS_INLINE void match(const char *p, V &m) const {
    V v;
    memcpy(&v, p, sizeof v);
    m = v == static_cast<unsigned char>(stop[0]);
    STRESEP_UNROLL(4)
    for (unsigned i = 1; i < kN; ++i)
      m |= v == static_cast<unsigned char>(stop[i]);
  }
};

// kShortWords: how the one-delimiter search takes spans of 3 to 16 bytes
// (lanes::find): as words where a splat is cheap; the tests run both ways.
template <bool kOne, bool kShortWords = lanes::kCheapSplat>
class LaneCompareScan {
public:
  // Both kinds of call in one function: apart, the registers of the call
  // without an escape would be saved before the jump to the call with one.
  static constexpr bool kEscapeApart = false;
  // Past each escape, the bytes the core compacts one at a time before the
  // scan takes over: a call of the C library costs more than that many. With
  // one delimiter 8 (its strchrnul and lanes soon cost less a byte), with more
  // 16 (strnlen's windows and four stops' lanes cost more to set up).
  static constexpr size_t kNearEscape = kOne ? 8 : 16;
  // With one delimiter on aarch64, the terminator's return is laid out apart,
  // the delimiter's straight on; on x86-64 that costs more than it saves.
#ifdef __aarch64__
  static constexpr bool kEndRare = kOne;
#else
  static constexpr bool kEndRare = false;
#endif

  LaneCompareScan(const char *delim, char esc, char *known)
      : delim_(delim), esc_(esc), next_delim_(known) {
    d0_ = delim[0];
    d1_ = !kOne && d0_ != '\0' ? delim[1] : '\0';
    d2_ = d1_ != '\0' ? delim[2] : '\0';
    inline_ = kOne || d2_ == '\0' || delim[3] == '\0';
    high_ = max_of(max_of(byte_of(d0_), byte_of(d1_)), max_of(byte_of(d2_), byte_of(esc)));
  }

  // The first stop (a delimiter, the escape or the terminator) at or after p.
  // Always inlined: the split's own search, which unescape.hpp's use would
  // otherwise turn into a call.
  STRESEP_ALWAYS_INLINE char *find(char *p) {
    if constexpr (kOne) {
      // One search for the delimiter, whether the escape is set or not.
      // (Written as two, GCC 12 hoisted the call out of the escape's branch
      // and left the other: two calls a token without an escape.) Past an
      // escape, the delimiter found before serves again.
      char *const q =
          next_delim_ != nullptr && next_delim_ >= p ? next_delim_ : find_byte_or_end(p, d0_);
      if (esc_ == '\0')
        return q;
      next_delim_ = q;
      return lanes::find<kShortWords>(p, q, esc_);
    } else {
      if (!inline_)
        return find_many(p);
      STRESEP_UNROLL(16)
      for (size_t i = 0; i < kInlineBytes; ++i, ++p)
        if (is_stop(*p))
          return p;
      return find_in_windows(p, d0_, d1_, d2_, esc_);
    }
  }
  // The same, past a token's first bytes, which unescape.hpp has compacted
  // one at a time: with two or three delimiters, the windows at once.
  char *find_far(char *p) {
    if (!kOne && inline_)
      return find_in_windows(p, d0_, d1_, d2_, esc_);
    return find(p);
  }

  char *known() const {
    return next_delim_;
  }

private:
  // Bytes tested inline before the vectors, with two or three delimiters:
  // tokens up to 16 bytes end among them, which the set-up of the vectors
  // would cost more than.
  static constexpr size_t kInlineBytes = 17;
  // strnlen's windows: the first, and the largest, which a window doubles up
  // to. Multiples of 32.
  static constexpr size_t kFirstWindow = 64;
  static constexpr size_t kLastWindow = 1024;

  bool is_stop(char c) const {
    const unsigned b = byte_of(c);
    if (b > high_)
      return false;
    if (b == byte_of(esc_) || b == byte_of(d0_))
      return true;
    if (!kOne && (b == byte_of(d1_) || b == byte_of(d2_)))
      return true;
    return b == 0;
  }

  // Two or three delimiters and the escape, some of them NUL for none.
  STRESEP_NOINLINE static char *find_in_windows(char *p, char d0, char d1, char d2, char e) {
    const LaneStops<4> stops{{d0, d1, d2, e}};
    const char *const from = p;
    for (size_t window = kFirstWindow;; window = window < kLastWindow ? 2 * window : window) {
      const size_t n = strnlen(p, window);
      char *const q = stops.first_in(p, p + n, from);
      if (q != p + n || n < window)
        return q; // a stop, or the terminator
      p = q;
    }
  }

  // More than three delimiters: strcspn, then memchr for the escape before
  // the delimiter found, which is kept from one escape to the next.
  char *find_many(char *p) {
    if (esc_ == '\0')
      return p + strcspn(p, delim_);
    if (next_delim_ == nullptr || next_delim_ < p)
      next_delim_ = p + strcspn(p, delim_);
    void *const e = memchr(p, esc_, static_cast<size_t>(next_delim_ - p));
    return e != nullptr ? static_cast<char *>(e) : next_delim_;
  }

  const char *delim_;
  char esc_;
  char d0_, d1_, d2_; // the first delimiters, NUL past the end of delim
  unsigned high_;     // the highest of these and the escape
  bool inline_;       // the inline look holds all of delim
  char *next_delim_;  // the first delimiter or terminator past the last stop, if known
};

} // namespace
} // namespace stresep_internal

#endif
