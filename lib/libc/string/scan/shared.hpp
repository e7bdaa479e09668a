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
#include <stdint.h>
#include <string.h>

#include <bit>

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
typedef uint64_t Halves __attribute__((vector_size(16)));
typedef unsigned char Bytes8 __attribute__((vector_size(8)));
// 8 lanes of one byte each, in memory order.
typedef uint64_t Word;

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
// The lanes equal to c (not NUL) among the 8 bytes of lo and the 8 of hi, in
// m. In 16-byte lanes, which every compiler keeps in vector registers (GCC 11
// takes 8-byte vectors apart a byte at a time on x86-64).
inline void marks(Bytes &m, Word lo, Word hi, char c) {
  const Halves h = {lo, hi};
  m = reinterpret_cast<Bytes>(h) == static_cast<unsigned char>(c);
}
// The lanes of w equal to c (not NUL).
inline Word marks(Word w, char c) {
  Bytes m;
  marks(m, w, 0, c);
  return reinterpret_cast<Halves>(m)[0];
}
// The lanes of the 8 bytes at p equal to c (not NUL).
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
  const uint64_t lo = h[0];
  if (lo != 0)
    return static_cast<unsigned>(little ? std::countr_zero(lo) : std::countl_zero(lo)) / 8;
  const uint64_t hi = h[1];
  return 8 + static_cast<unsigned>(little ? std::countr_zero(hi) : std::countl_zero(hi)) / 8;
}

// The first byte c in [p, q), at least 16 bytes, which hold one: 16 at a
// time, the last 16 those that end at q. Out of line: where a span search
// finds c past its first 16 bytes, the caller's work on it costs more than the
// call. c comes as unsigned char: a char's sign extension at each call took a
// register of the caller's on x86-64, an unsigned's zero extension on aarch64.
STRESEP_NOINLINE inline char *first_of(char *p, char *q, unsigned char c) {
  Bytes s = {};
  s += static_cast<unsigned char>(c);
  for (;; p += 16) {
    if (q - p < 16)
      p = q - 16;
    Bytes m;
    marks16(m, p, s);
    if (any(m))
      return p + first(m);
  }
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
    // The first c of [p, q) lies in these 64: q, live already, bounds the
    // search (p + 64 would cost the loop an instruction on aarch64).
    if (any_of(a) != 0)
      return first_of(p, q, static_cast<unsigned char>(c));
    if (p + 64 == q)
      return q;
  }
}

// Whether c in all lanes of a vector costs one instruction (aarch64), not
// four (x86-64).
#ifdef __aarch64__
constexpr bool kCheapSplat = true;
#else
constexpr bool kCheapSplat = false;
#endif

// The first byte c (not NUL) in the span [p, q), or q. Its bytes lie in the
// string, and so does the one at q, a delimiter or the terminator, which the
// loads may read: it matches c only when c is the delimiter too, and q is
// then the answer anyway. Up to 64 bytes, each length takes one way without
// a loop: the first and the last bytes of the span, loaded so that they
// overlap; past 16, a c found among them is placed by first_of. kShortWords:
// 3 to 16 bytes as one or two words compared in one test; without, 3 to 7 a
// byte at a time and 9 to 16 as 8 bytes and 8 more, which spares a splat.
// Each scan takes the way it was measured best with.
template <bool kShortWords>
STRESEP_ALWAYS_INLINE inline char *find(char *p, char *q, char c) {
  const size_t n = static_cast<size_t>(q - p);
  if (n < 8) {
    if (n < 3) {
      // p[0] and p[n / 2]: both are q when n is 0.
      char *const m = p + n / 2;
      char *const r = *m == c ? m : q;
      return *p == c ? p : r;
    }
    if (!kShortWords) {
      for (; p < q; ++p)
        if (*p == c)
          return p;
      return q;
    }
    // The 4 bytes at p, the last of which may be q; past 4, with the 4 that
    // end at q in one word.
    uint32_t lo;
    memcpy(&lo, p, sizeof lo);
    const bool little = std::endian::native == std::endian::little;
    if (n <= 4) {
      const Word k = marks(little ? lo : static_cast<Word>(lo) << 32, c);
      return k == 0 ? q : p + first(k);
    }
    uint32_t hi;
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
    if (!kShortWords) {
      if (n > 8) {
        const Word a = marks8(p, c);
        if (a != 0)
          return p + first(a);
      }
      const Word b = marks8(q - 8, c);
      return b != 0 ? q - 8 + first(b) : q;
    }
    const Word a = marks8(p, c);
    const Word b = marks8(q - 8, c);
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
    return any_of(a | b) == 0 ? q : first_of(p, q, static_cast<unsigned char>(c));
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
  return any_of((a | b) | (d | e)) == 0 ? q : first_of(p, q, static_cast<unsigned char>(c));
}

} // namespace lanes

#endif

} // namespace
} // namespace stresep_internal

#endif
