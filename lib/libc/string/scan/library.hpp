// SPDX-License-Identifier: BSD-2-Clause
// The library scan, for C libraries whose string routines use vector
// instructions: the C library's strchrnul or strcspn finds where the token
// ends, as strsep's own scan does, with no look at the bytes before; with one
// delimiter and an escape, the escape is then looked for among the bytes
// before that end, in vectors of this file's own (GCC vector types, no
// intrinsics), which read only those bytes.
//
// What it costs shows in instructions per token more than in time: a look at
// the first bytes inline, or a second library call where a vector would do,
// is cheap on an idle core and not on one whose sibling is busy
// (bench/results/count.md, launch.md).
#ifndef STRESEP_SCAN_LIBRARY_HPP
#define STRESEP_SCAN_LIBRARY_HPP

#include "byte.hpp"

#include <bit>
#include <stddef.h>
#include <string.h>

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

// The first c or terminator at or after p; c is not NUL.
inline char *find_byte_or_end(char *p, char c) {
#if STRESEP_USE_STRCHRNUL
  return strchrnul(p, c);
#else
  char *const q = strchr(p, c);
  return q != nullptr ? q : p + strlen(p);
#endif
}

// Vectors of 16 bytes over bytes known to lie inside the string: every load
// reads bytes that the caller has bounded, never past them.
namespace vec {

typedef unsigned char Bytes __attribute__((vector_size(16)));
typedef unsigned long long Halves __attribute__((vector_size(16)));

// Vector values are passed by reference only: passed or returned by value,
// they would take a non-standard ABI on targets without vector registers.
inline void load(Bytes &v, const char *p) {
  memcpy(&v, p, sizeof v);
}
inline void store(char *p, const Bytes &v) {
  memcpy(p, &v, sizeof v);
}
// Whether a lane of m (each all ones or zero) is set: both halves folded into
// one, and one moved out.
inline bool any(const Bytes &m) {
  const Halves h = reinterpret_cast<Halves>(m);
  return (h | __builtin_shufflevector(h, h, 1, 0))[0] != 0;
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

// The first byte c (not NUL) in the n bytes at p, or p + n; n is at most 64.
// Each length takes one straight way, without a loop: a token of 8 to 16
// bytes takes one branch in all (callgrind --collect-jumps=yes), and the
// launches in which a core runs slowly cost such calls less
// (bench/results/launch.md).
[[gnu::always_inline]] inline char *find(char *p, size_t n, char c) {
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
}

// Copies n bytes (at most 64) from src down to dst, in front of it: each load
// comes before the stores that may reach its bytes, and reads only the n.
[[gnu::always_inline]] inline void copy_down(char *dst, const char *src, size_t n) {
  if (n >= 16) {
    Bytes last;
    load(last, src + n - 16);
    for (size_t i = 0; i + 16 < n; i += 16) {
      Bytes v;
      load(v, src + i);
      store(dst + i, v);
    }
    store(dst + n - 16, last);
  } else if (n >= 8) {
    unsigned long long a;
    unsigned long long b;
    memcpy(&a, src, 8);
    memcpy(&b, src + n - 8, 8);
    memcpy(dst, &a, 8);
    memcpy(dst + n - 8, &b, 8);
  } else if (n >= 4) {
    unsigned a;
    unsigned b;
    memcpy(&a, src, 4);
    memcpy(&b, src + n - 4, 4);
    memcpy(dst, &a, 4);
    memcpy(dst + n - 4, &b, 4);
  } else {
    for (size_t i = 0; i < n; ++i)
      dst[i] = src[i];
  }
}

} // namespace vec

// Past 64 bytes, the C library's wider vectors win, call and all.
[[gnu::noinline]] inline char *find_escape_far(char *p, size_t n, char esc) {
  void *const e = memchr(p, esc, n);
  return e != nullptr ? static_cast<char *>(e) : p + n;
}

template <bool kOne>
class LibraryScan {
public:
  // The delimiter or terminator found past the last stop, or null: the
  // delimiter of a token with escapes is looked for once.
  using Ahead = char *;

  // A call with an escape set goes to a function of its own: the call
  // without one, strsep's, then saves two registers instead of six.
  static constexpr bool kEscapeApart = true;
  // The stop is most often a delimiter: its return is laid out straight (2
  // taken branches fewer a token with an escape set, callgrind).
  static constexpr bool kEndRare = true;

  // Keeps only what it is given: each way below reads what it needs of delim.
  LibraryScan(const char *delim, char esc, Ahead ahead)
      : delim_(delim), esc_(esc), next_delim_(ahead) {}

  // The first stop (a delimiter, the escape or the terminator) at or after p.
  [[gnu::always_inline]] char *find(char *p) {
    const char esc = esc_;
    if (esc == '\0')
      return find_delim(p);
    if (!kOne) {
      const char d0 = delim_[0];
      if (d0 == '\0') [[unlikely]]
        return find_byte_or_end(p, esc);
      // Not one delimiter, nor none: two at least.
      const char d1 = delim_[1];
      const char d2 = delim_[2];
      if (d2 == '\0' || delim_[3] == '\0') [[likely]] {
        // Two or three delimiters: one strcspn over them and the escape. Its
        // first load of the set is 16 bytes wide, and it waits (some 8 ns)
        // for narrower stores of the set still in flight: the set is stored
        // at once, which the vector type makes one store, here where strcspn
        // reads it (a copy made on the way may be two).
        const Wide set_words = {at(d0, 0) | at(d1, 1) | at(d2, 2) | at(esc, d2 != '\0' ? 3 : 2), 0};
        alignas(16) char set[sizeof set_words];
        memcpy(set, &set_words, sizeof set);
        return p + strcspn(p, set);
      }
      const Found f = find_in_two_passes(p, delim_, esc_, next_delim_);
      next_delim_ = f.delim;
      return f.stop;
    }
    return find_in_two_passes_inline(p);
  }

  Ahead ahead() const { return next_delim_; }

  // Copies the bytes from r up to the first stop to w, which is behind r, and
  // advances both; r is left on the stop. The escape is set.
  void copy_to_stop(char *&w, char *&r) {
    if (kOne && next_delim_ != nullptr && next_delim_ < r) {
      // The byte kept was the delimiter found. What follows is most often
      // short, a field with an escaped delimiter in it: its first bytes are
      // tested and copied inline, and the library takes over past them.
      const char d = delim_[0];
      const char esc = esc_;
      const unsigned high = max_of(byte_of(d), byte_of(esc));
      for (size_t i = 0; i < kCopiedInline; ++i, ++r, ++w) {
        const unsigned c = byte_of(*r);
        if (c <= high && (c == byte_of(d) || c == byte_of(esc) || c == 0)) {
          if (c != byte_of(esc))
            next_delim_ = r;
          return;
        }
        *w = *r;
      }
    }
    char *const stop = find(r);
    const size_t n = static_cast<size_t>(stop - r);
    if (n <= 64)
      vec::copy_down(w, r, n);
    else
      memmove(w, r, n);
    w += n;
    r = stop;
  }

private:
  // Bytes copied inline after an escaped delimiter before handing over.
  static constexpr size_t kCopiedInline = 16;

  // One delimiter (strchrnul beats strcspn), or more than three: the
  // delimiter first, then the escape before it. A byte that is both a
  // delimiter and the escape is the stop either way, and the core takes it for
  // an escape.
  [[gnu::always_inline]] char *find_in_two_passes_inline(char *p) {
    if (next_delim_ == nullptr || next_delim_ < p)
      next_delim_ = find_delim(p);
    const size_t n = static_cast<size_t>(next_delim_ - p);
    if (n <= 64)
      return vec::find(p, n, esc_);
    // memchr past 64 bytes. The delimiter found is kept only when it is the
    // stop, so that it need not live across the call: every call with an
    // escape then saves fewer registers.
    char *const stop = find_escape_far(p, n, esc_);
    next_delim_ = *stop != esc_ ? stop : nullptr;
    return stop;
  }
  // The same, for more than three delimiters: out of line, so that the calls
  // with fewer save fewer registers, and given values, so that they keep
  // their scan in registers. known is the delimiter already found, if any,
  // and becomes the scan's (not const) next_delim_.
  struct Found {
    char *stop;  // the first stop
    char *delim; // the first delimiter or terminator, or null if not known
  };
  [[gnu::noinline]] static Found
  find_in_two_passes(char *p, const char *delim, char esc,
                     char *known) { // NOLINT(readability-non-const-parameter)
    LibraryScan scan(delim, esc, known);
    char *const stop = scan.find_in_two_passes_inline(p);
    return {stop, scan.next_delim_};
  }

  // The first delimiter or terminator at or after p.
  char *find_delim(char *p) const {
    return kOne ? find_byte_or_end(p, delim_[0]) : p + strcspn(p, delim_);
  }

  // Two words, stored with one instruction (a GCC vector type).
  typedef unsigned long long Wide __attribute__((vector_size(16)));
  // c as byte i of a word, in memory order.
  static unsigned long long at(char c, unsigned i) {
    const unsigned shift = std::endian::native == std::endian::little ? 8 * i : 56 - 8 * i;
    return static_cast<unsigned long long>(byte_of(c)) << shift;
  }

  const char *delim_;
  char esc_;
  char *next_delim_; // the first delimiter or terminator past the last stop, if known
};

} // namespace
} // namespace stresep_internal

#endif
