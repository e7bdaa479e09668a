// SPDX-License-Identifier: BSD-2-Clause
// What several scans use: bytes as the scans compare them; the C library's
// search for one byte; and, with GNU's vector types, the loads of 8 or 16
// bytes, their first lane, and the search of a span for one byte.
//
// The routine's internal headers put everything in an unnamed namespace: each
// unit that includes them (the routine's, and the tests') gets its own copy,
// and the routine's object defines no name but its two.
#ifndef STRESEP_SCAN_SHARED_HPP
#define STRESEP_SCAN_SHARED_HPP

#include "../stresep_extensions.hpp"

#include <stddef.h>
#include <string.h>

#if STRESEP_GNU
#include <bit>
#endif

// strchrnul is a GNU extension. CMake finds out whether the C library has it;
// a build without CMake assumes so on glibc only.
#ifndef STRESEP_USE_STRCHRNUL
#ifdef __GLIBC__
#define STRESEP_USE_STRCHRNUL 1
#else
#define STRESEP_USE_STRCHRNUL 0
#endif
#endif

namespace stresep_internal {
namespace {

// c as an unsigned value, whatever the signedness of plain char.
constexpr unsigned byte_of(char c) {
  return static_cast<unsigned char>(c);
}
constexpr unsigned max_of(unsigned a, unsigned b) {
  return a > b ? a : b;
}

// The first c or terminator at or after p; c is not NUL.
inline char *find_byte_or_end(char *p, char c) {
#if STRESEP_USE_STRCHRNUL
  return strchrnul(p, c);
#else
  char *const q = strchr(p, c);
  return q != nullptr ? q : p + strlen(p);
#endif
}

#if STRESEP_GNU
// Vectors of 8 and 16 bytes over bytes known to lie inside the string: every
// load reads bytes that the caller has bounded, never past them. Vector
// values are passed by reference only: passed or returned by value, they
// would take a non-standard ABI on targets without vector registers.
namespace lanes {

typedef unsigned char Bytes __attribute__((vector_size(16)));
typedef unsigned long long Halves __attribute__((vector_size(16)));
typedef unsigned char Bytes8 __attribute__((vector_size(8)));
// 8 lanes of one byte each, in memory order.
typedef unsigned long long Word;

inline void load(Bytes &v, const char *p) {
  memcpy(&v, p, sizeof v);
}
inline void store(char *p, const Bytes &v) {
  memcpy(p, &v, sizeof v);
}
// The lanes of the 16 bytes at p equal to s's, in m.
inline void marks16(Bytes &m, const char *p, const Bytes &s) {
  Bytes v;
  load(v, p);
  m = v == s;
}
// The lanes of w equal to c.
inline Word marks(Word w, char c) {
  Bytes8 v;
  memcpy(&v, &w, sizeof v);
  const Bytes8 m = v == static_cast<unsigned char>(c);
  memcpy(&w, &m, sizeof w);
  return w;
}
// The lanes of the 8 bytes at p equal to c.
inline Word marks8(const char *p, char c) {
  Word w;
  memcpy(&w, p, sizeof w);
  return marks(w, c);
}

// Whether a lane of m (each all ones or zero) is set: both halves folded into
// one, and one moved out. (__builtin_shuffle is GCC 11's spelling.)
inline bool any(const Bytes &m) {
  const Halves h = reinterpret_cast<Halves>(m);
#if __has_builtin(__builtin_shufflevector)
  return (h | __builtin_shufflevector(h, h, 1, 0))[0] != 0;
#else
  return (h | __builtin_shuffle(h, Halves{1, 0}))[0] != 0;
#endif
}
// A word that is nonzero when a lane of m is set: on aarch64, one narrowing
// shift keeps 4 bits of each lane; elsewhere any().
inline Word any_of(const Bytes &m) {
#ifdef __aarch64__
  typedef unsigned short Pairs __attribute__((vector_size(16)));
  const Bytes8 n = __builtin_convertvector(reinterpret_cast<Pairs>(m) >> 4, Bytes8);
  Word w;
  memcpy(&w, &n, sizeof w);
  return w;
#else
  return any(m);
#endif
}
// The first lane set in w, which has one.
inline unsigned first(Word w) {
  return static_cast<unsigned>(std::endian::native == std::endian::little ? std::countr_zero(w)
                                                                          : std::countl_zero(w)) /
         8;
}
// The first lane set in m, which has one.
inline unsigned first(const Bytes &m) {
  const Halves h = reinterpret_cast<Halves>(m);
  const bool little = std::endian::native == std::endian::little;
  const unsigned long long lo = h[0];
  if (lo != 0)
    return static_cast<unsigned>(little ? std::countr_zero(lo) : std::countl_zero(lo)) / 8;
  const unsigned long long hi = h[1];
  return 8 + static_cast<unsigned>(little ? std::countr_zero(hi) : std::countl_zero(hi)) / 8;
}

// The first and the last sizeof(Half) of n bytes at p (overlapping when n is
// less than twice that), in lanes 0-7 and 8-15 from the first lane of each;
// the lanes left over are NUL. Made in registers: narrower stores into a
// vector in memory would stall its load.
template <class Half>
inline void ends(Bytes &v, const char *p, size_t n) {
  Half lo;
  Half hi;
  memcpy(&lo, p, sizeof lo);
  memcpy(&hi, p + n - sizeof hi, sizeof hi);
  // A narrower half fills the first bytes of its lane in memory order: the
  // low ones of the word on a little-endian CPU, the high ones on a big-endian.
  const unsigned shift = std::endian::native == std::endian::little ? 0 : 64 - 8 * sizeof(Half);
  const Halves h = {static_cast<unsigned long long>(lo) << shift,
                    static_cast<unsigned long long>(hi) << shift};
  v = reinterpret_cast<Bytes>(h);
}

// The first c in the 64 bytes at p, which hold one.
STRESEP_NOINLINE inline char *in64(char *p, char c) {
  Bytes s = {};
  s += static_cast<unsigned char>(c);
  for (unsigned i = 0; i < 48; i += 16) {
    Bytes m;
    marks16(m, p + i, s);
    if (any(m))
      return p + i + first(m);
  }
  Bytes m;
  marks16(m, p + 48, s);
  return p + 48 + first(m);
}

// More than 64 bytes: 64 at a time, then the 64 that end at q.
STRESEP_NOINLINE inline char *far(char *p, char *q, char c) {
  Bytes s = {};
  s += static_cast<unsigned char>(c);
  for (;; p += 64) {
    if (q - p <= 64)
      p = q - 64;
    Bytes a;
    Bytes b;
    Bytes d;
    Bytes e;
    marks16(a, p, s);
    marks16(b, p + 16, s);
    marks16(d, p + 32, s);
    marks16(e, p + 48, s);
    a |= b;
    d |= e;
    a |= d;
    if (any_of(a) != 0)
      return in64(p, c);
    if (p + 64 == q)
      return q;
  }
}

// How find() takes a span by its length. Each scan keeps the way it was
// measured best with (doc/performance.md, "The span search"):
//  - kHalves: spans of at most 64 bytes, each length one straight way, 4 to
//    16 bytes as two halves in one 16-byte compare (the C library scan, on
//    x86-64 glibc);
//  - kCheapSplat: c in every lane costs one instruction (aarch64): 3 to 16
//    bytes as words;
//  - kDearSplat: it costs four (x86-64 with musl): 3 to 7 bytes one at a
//    time, 9 to 16 as 8 bytes and 8 more.
enum class Way { kHalves, kCheapSplat, kDearSplat };

// Whether c in all lanes of a vector is cheap.
#ifdef __aarch64__
constexpr Way kSplatWay = Way::kCheapSplat;
#else
constexpr Way kSplatWay = Way::kDearSplat;
#endif

// The first byte c (not NUL) in the span [p, q), or q; its bytes lie in the
// string. kHalves reads none past them, and takes at most 64. The others
// take any length and may read the byte at q, which lies in the string too
// (a delimiter or the terminator): it matches c only when c is the
// delimiter too, and q is then the answer anyway.
template <Way kWay>
STRESEP_ALWAYS_INLINE inline char *find(char *p, char *q, char c) {
  const size_t n = static_cast<size_t>(q - p);
  if constexpr (kWay == Way::kHalves) {
    // Each length takes one straight way, without a loop: a token of 8 to
    // 16 bytes takes one branch in all.
    Bytes s = {};
    s += static_cast<unsigned char>(c);
    Bytes v;
    if (n - 4 <= 12) [[likely]] {
      // 4 to 16 bytes: the halves that end at each end, overlapping.
      const size_t half = n >= 8 ? 8 : 4;
      if (half == 8) [[likely]]
        ends<unsigned long long>(v, p, n);
      else
        ends<unsigned>(v, p, n);
      const Bytes m = v == s;
      if (!any(m)) [[likely]]
        return p + n;
      const unsigned k = first(m);
      return k < 8 ? p + k : p + n - half + (k - 8);
    }
    if (n < 4) {
      // Each of the three bytes tested at most once, without a loop.
      if (n == 0 || p[0] == c)
        return p;
      if (n == 1 || p[1] == c)
        return p + 1;
      if (n == 2 || p[2] == c)
        return p + 2;
      return p + 3;
    }
    // 17 to 64 bytes: the first 16 or 32, and the last 16 or 32, overlapping.
    Bytes a;
    Bytes b;
    load(a, p);
    if (n <= 32) {
      load(b, p + n - 16);
      const Bytes m0 = a == s;
      const Bytes m1 = b == s;
      if (!any(m0 | m1)) [[likely]]
        return p + n;
      return any(m0) ? p + first(m0) : p + n - 16 + first(m1);
    }
    load(b, p + 16);
    const Bytes m0 = a == s;
    const Bytes m1 = b == s;
    load(a, p + n - 32);
    load(b, p + n - 16);
    const Bytes m2 = a == s;
    const Bytes m3 = b == s;
    if (!any(m0 | m1 | m2 | m3)) [[likely]]
      return p + n;
    if (any(m0))
      return p + first(m0);
    if (any(m1))
      return p + 16 + first(m1);
    return any(m2) ? p + n - 32 + first(m2) : p + n - 16 + first(m3);
  } else {
    constexpr bool kSplat = kWay == Way::kCheapSplat;
    if (n < 8) {
      if (n < 3) {
        // p[0] and p[n / 2]: both are q when n is 0.
        char *const m = p + n / 2;
        char *const r = *m == c ? m : q;
        return *p == c ? p : r;
      }
      if (!kSplat) {
        for (; p < q; ++p)
          if (*p == c)
            return p;
        return q;
      }
      // The 4 bytes at p, the last of which may be q; past 4, with the 4 that
      // end at q in one word.
      unsigned lo;
      memcpy(&lo, p, sizeof lo);
      const bool little = std::endian::native == std::endian::little;
      if (n <= 4) {
        const Word k = marks(little ? lo : static_cast<Word>(lo) << 32, c);
        return k == 0 ? q : p + first(k);
      }
      unsigned hi;
      memcpy(&hi, q - 3, sizeof hi);
      const Word k =
          marks(little ? lo | static_cast<Word>(hi) << 32 : static_cast<Word>(lo) << 32 | hi, c);
      if (k == 0)
        return q;
      // Byte i of the word lies at p + i, or at q - 7 + i past the first 4.
      const size_t i = first(k);
      return p + (i < 4 ? i : i + n - 7);
    }
    if (n <= 16) {
      // The 8 bytes at p and the 8 before q.
      if (!kSplat && n > 8) {
        const Word a = marks8(p, c);
        if (a != 0)
          return p + first(a);
      }
      const Word b = marks8(q - 8, c);
      if (!kSplat)
        return b != 0 ? q - 8 + first(b) : q;
      const Word a = marks8(p, c);
      if ((a | b) == 0)
        return q;
      return a != 0 ? p + first(a) : q - 8 + first(b);
    }
    Bytes s = {};
    s += static_cast<unsigned char>(c);
    Bytes a;
    Bytes b;
    if (n <= 32) {
      // The 16 bytes at p and the 16 before q.
      marks16(a, p, s);
      marks16(b, q - 16, s);
      if (any_of(a | b) == 0)
        return q;
      return any(a) ? p + first(a) : q - 16 + first(b);
    }
    if (n > 64)
      return far(p, q, c);
    // The 32 bytes at p and the 32 before q.
    Bytes d;
    Bytes e;
    marks16(a, p, s);
    marks16(b, p + 16, s);
    marks16(d, q - 32, s);
    marks16(e, q - 16, s);
    if (any_of((a | b) | (d | e)) == 0)
      return q;
    if (any(a))
      return p + first(a);
    if (any(b))
      return p + 16 + first(b);
    if (any(d))
      return q - 32 + first(d);
    return q - 16 + first(e);
  }
}

} // namespace lanes
#endif

} // namespace
} // namespace stresep_internal

#endif
