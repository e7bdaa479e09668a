// SPDX-License-Identifier: BSD-2-Clause
// The vector scan, for C libraries whose strchrnul and strnlen use vector
// instructions but whose strcspn goes a byte at a time (aarch64 glibc's, some
// 3.3 instructions a byte). Each case takes its own way:
//  - one delimiter, no escape: strchrnul at once;
//  - one delimiter and an escape: strchrnul finds the delimiter, then the
//    bytes before it, known to lie in the string, are compared with the
//    escape: up to 64 of them without a loop, in loads from both ends that
//    overlap, and past that 64 at a time;
//  - two or three delimiters: the first bytes inline, then windows of the
//    string that strnlen shows to lie in it, compared with the stops 32
//    bytes at a time;
//  - more delimiters: strcspn, and memchr for the escape.
// The comparisons use GCC vector types (no intrinsics, no assembly), and load
// only bytes known to lie in the string: never past its terminator.
#ifndef STRESEP_SCAN_VECTOR_HPP
#define STRESEP_SCAN_VECTOR_HPP

#include "byte.hpp"
#include "library.hpp" // find_byte_or_end

#include <bit>
#include <stddef.h>
#include <string.h>

namespace stresep_internal {
namespace {

// Up to four stop bytes, compared with 8 or 16 bytes at once.
template <unsigned kN>
struct VectorStops {
  char stop[kN];

  // The stops among 16 bytes: a word for the first 8 in memory order, one
  // for the last, each byte 0xFF at a stop and 0 elsewhere.
  struct Marks {
    unsigned long long low, high;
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
  unsigned long long at8(const char *p) const {
    Bytes8 m;
    match(p, m);
    unsigned long long marks;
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
#pragma GCC unroll 4
    for (unsigned i = 0; i < kN; ++i)
      if (c == stop[i])
        return true;
    return false;
  }

  // The index of the first stop in a nonzero word of marks.
  static unsigned first(unsigned long long w) {
    return static_cast<unsigned>(std::endian::native == std::endian::little ? std::countr_zero(w)
                                                                            : std::countl_zero(w)) /
           8;
  }
  static bool any(Marks m) {
    return (m.low | m.high) != 0;
  }
  static unsigned first(Marks m) {
    return m.low != 0 ? first(m.low) : 8 + first(m.high);
  }

  // The first stop in [p, q), or q. The bytes from `from` (at or before p)
  // up to q lie in the string, and those before p hold no stop: the last
  // bytes are loaded as the 16 or 8 that end at q.
  [[gnu::always_inline]] char *first_in(char *p, char *q, const char *from) const {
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
  [[gnu::always_inline]] char *first_in_short(char *p, char *q, const char *from) const {
    if (q - from >= 8) {
      if (q - p > 8) {
        const unsigned long long a = at8(p);
        if (a != 0)
          return p + first(a);
      }
      const unsigned long long b = at8(q - 8);
      return b != 0 ? q - 8 + first(b) : q;
    }
    for (; p < q; ++p)
      if (has(*p))
        return p;
    return q;
  }

private:
  typedef unsigned char Bytes16 __attribute__((vector_size(16)));
  typedef unsigned char Bytes8 __attribute__((vector_size(8)));

  // The stops among the bytes at p, as m.
  template <class V>
  [[gnu::always_inline]] void match(const char *p, V &m) const {
    V v;
    memcpy(&v, p, sizeof v);
    m = v == static_cast<unsigned char>(stop[0]);
#pragma GCC unroll 4
    for (unsigned i = 1; i < kN; ++i)
      m |= v == static_cast<unsigned char>(stop[i]);
  }
};

// One byte c, not NUL, looked for in a span [p, q) whose bytes lie in the
// string, as does the one at q: a delimiter or the terminator. That byte
// matches c only when c is the delimiter too, and q is then the answer
// anyway, so the loads may reach it. Up to 64 bytes, each length takes one
// way without a loop (but where a splat is dear, below): the first and the
// last bytes of the span, loaded so that they overlap.
namespace lone {

typedef unsigned char Bytes8 __attribute__((vector_size(8)));
typedef unsigned long long Word;

// The index of the first lane set in w, 8 lanes of 0xFF or 0 in memory order.
inline unsigned first(Word w) {
  return VectorStops<1>::first(w);
}
// The lanes of the 8 bytes of w (in memory order) equal to c.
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
// A word that is nonzero when a lane of m is set: on aarch64, one narrowing
// shift keeps 4 bits of each lane; elsewhere vec::any.
inline Word any_of(const vec::Bytes &m) {
#ifdef __aarch64__
  typedef unsigned short Pairs __attribute__((vector_size(16)));
  const Bytes8 n = __builtin_convertvector(reinterpret_cast<Pairs>(m) >> 4, Bytes8);
  Word w;
  memcpy(&w, &n, sizeof w);
  return w;
#else
  return vec::any(m);
#endif
}
// The lanes of the 16 bytes at p equal to s's.
inline void marks16(vec::Bytes &m, const char *p, const vec::Bytes &s) {
  vec::Bytes v;
  vec::load(v, p);
  m = v == s;
}

// The first c in the 64 bytes at p, which hold one.
[[gnu::noinline]] inline char *in64(char *p, char c) {
  vec::Bytes s = {};
  s += static_cast<unsigned char>(c);
  for (unsigned i = 0; i < 48; i += 16) {
    vec::Bytes m;
    marks16(m, p + i, s);
    if (vec::any(m))
      return p + i + vec::first(m);
  }
  vec::Bytes m;
  marks16(m, p + 48, s);
  return p + 48 + vec::first(m);
}

// More than 64 bytes: 64 at a time, then the 64 that end at q.
[[gnu::noinline]] inline char *far(char *p, char *q, char c) {
  vec::Bytes s = {};
  s += static_cast<unsigned char>(c);
  for (;; p += 64) {
    if (q - p <= 64)
      p = q - 64;
    vec::Bytes a;
    vec::Bytes b;
    vec::Bytes d;
    vec::Bytes e;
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

// Whether c in all lanes of a vector is cheap: one instruction on aarch64,
// four on x86-64. Where it is not, spans of 3 to 7 bytes are compared a byte
// at a time, and spans of 9 to 16 as 8 bytes, then 8 more (x86-64 with musl,
// bench/results/target-musl.md: 1217 instructions a token with 16 escapes,
// not 1225 with words; 159 with tokens of 8 bytes, not 160 with pairs).
#ifdef __aarch64__
constexpr bool kCheapSplat = true;
#else
constexpr bool kCheapSplat = false;
#endif

// The first c in [p, q), or q. kSplat: kCheapSplat, or (for the tests) not.
template <bool kSplat = kCheapSplat>
[[gnu::always_inline]] inline char *find(char *p, char *q, char c) {
  const size_t n = static_cast<size_t>(q - p);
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
  vec::Bytes s = {};
  s += static_cast<unsigned char>(c);
  vec::Bytes a;
  vec::Bytes b;
  if (n <= 32) {
    // The 16 bytes at p and the 16 before q.
    marks16(a, p, s);
    marks16(b, q - 16, s);
    if (any_of(a | b) == 0)
      return q;
    return vec::any(a) ? p + vec::first(a) : q - 16 + vec::first(b);
  }
  if (n > 64)
    return far(p, q, c);
  // The 32 bytes at p and the 32 before q.
  vec::Bytes d;
  vec::Bytes e;
  marks16(a, p, s);
  marks16(b, p + 16, s);
  marks16(d, q - 32, s);
  marks16(e, q - 16, s);
  if (any_of((a | b) | (d | e)) == 0)
    return q;
  if (vec::any(a))
    return p + vec::first(a);
  if (vec::any(b))
    return p + 16 + vec::first(b);
  if (vec::any(d))
    return q - 32 + vec::first(d);
  return q - 16 + vec::first(e);
}

} // namespace lone

// kSplat: whether the one-delimiter search takes the ways of a cheap splat
// (lone::kCheapSplat); the tests run both.
template <bool kOne, bool kSplat = lone::kCheapSplat>
class VectorScan {
public:
  // The delimiter or terminator found past the last stop, or null: the
  // delimiter of a token with escapes is looked for once.
  using Ahead = char *;

  // Both kinds of call in one function. Apart, on aarch64: 2 to 9
  // instructions fewer a token without an escape, but 10 more with one
  // delimiter and an escape and 13 more with three, since the registers of
  // the call without are saved before the jump (bench/target).
  static constexpr bool kEscapeApart = false;
  // With one delimiter on aarch64, the terminator's return is laid out apart,
  // the delimiter's straight on: 2 instructions fewer a token with an escape
  // set, up to 64 bytes. On x86-64 (musl) it costs 1 or 2 more.
#ifdef __aarch64__
  static constexpr bool kEndRare = kOne;
#else
  static constexpr bool kEndRare = false;
#endif

  VectorScan(const char *delim, char esc, Ahead ahead)
      : delim_(delim), esc_(esc), next_delim_(ahead) {
    d0_ = delim[0];
    d1_ = !kOne && d0_ != '\0' ? delim[1] : '\0';
    d2_ = d1_ != '\0' ? delim[2] : '\0';
    inline_ = kOne || d2_ == '\0' || delim[3] == '\0';
    high_ = max_of(max_of(byte_of(d0_), byte_of(d1_)), max_of(byte_of(d2_), byte_of(esc)));
  }

  // The first stop (a delimiter, the escape or the terminator) at or after p.
  char *find(char *p) {
    if constexpr (kOne) {
      if (esc_ == '\0')
        return find_byte_or_end(p, d0_);
      const Found f = find_lone(p, d0_, esc_);
      next_delim_ = f.delim;
      return f.stop;
    } else {
      if (!inline_)
        return find_many(p);
#pragma GCC unroll 16
      for (size_t i = 0; i < kInlineBytes; ++i, ++p)
        if (is_stop(*p))
          return p;
      return find_in_windows(p, d0_, d1_, d2_, esc_);
    }
  }

  Ahead ahead() const {
    return next_delim_;
  }

  // Copies the bytes from r up to the first stop to w, which is behind r, and
  // advances both; r is left on the stop. The escape is set.
  void copy_to_stop(char *&w, char *&r) {
    if (inline_) {
      const VectorScan near = *this; // a copy, which the stores through w cannot alias
#pragma GCC unroll 16
      for (size_t i = 0; i < kCopiedBytes; ++i, ++r, ++w) {
        if (near.is_stop(*r))
          return;
        *w = *r;
      }
    }
    char *stop;
    if constexpr (kOne)
      stop = find_lone_again(r);
    else if (inline_)
      stop = find_in_windows(r, d0_, d1_, d2_, esc_);
    else
      stop = find_many(r);
    const size_t n = static_cast<size_t>(stop - r);
    memmove(w, r, n);
    w += n;
    r = stop;
  }

private:
  // Bytes tested inline before the vectors, with two or three delimiters:
  // tokens up to 16 bytes end among them, which the set-up of the vectors
  // would cost more than (bench/results/target-aarch64.md: 6 to 24 measured).
  static constexpr size_t kInlineBytes = 17;
  // Bytes copied inline after an escape, before the vectors: escapes come
  // close together.
  static constexpr size_t kCopiedBytes = 6;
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

  struct Found {
    char *stop;  // the first stop
    char *delim; // the first delimiter or terminator
  };
  // One delimiter d and the escape e. Static, with nothing of the scan's:
  // no copy of the scan is kept in memory, which costs more than the escape
  // search itself on short tokens.
  [[gnu::always_inline]] static Found find_lone(char *p, char d, char e) {
    char *const q = find_byte_or_end(p, d);
    return {lone::find<kSplat>(p, q, e), q};
  }
  // The same, past an escape: the delimiter found is kept from one escape to
  // the next.
  char *find_lone_again(char *p) {
    if (next_delim_ == nullptr || next_delim_ < p)
      next_delim_ = find_byte_or_end(p, d0_);
    // Where the splat is dear, the loop of the stops: lone::find, inline,
    // takes registers from the copy around it (x86-64 with musl, 16 escapes
    // a token: 1215 instructions, not 1217).
    if constexpr (kSplat)
      return lone::find<kSplat>(p, next_delim_, esc_);
    else
      return VectorStops<1>{{esc_}}.first_in(p, next_delim_, p);
  }

  // Two or three delimiters and the escape, some of them NUL for none.
  [[gnu::noinline]] static char *find_in_windows(char *p, char d0, char d1, char d2, char e) {
    const VectorStops<4> stops{{d0, d1, d2, e}};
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
