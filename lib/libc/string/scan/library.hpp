// SPDX-License-Identifier: BSD-2-Clause
// The library scan: a short look at the first bytes inline, then the C
// library's strchrnul, strcspn and memchr, for C libraries whose routines use
// vector instructions. Past a few bytes they beat any byte loop, but each
// costs a call and some set-up.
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

template <bool kOne>
class LibraryScan {
public:
  // The delimiter or terminator found past the last stop, or null: the
  // delimiter of a token with escapes is looked for once.
  using Ahead = char *;

  LibraryScan(const char *delim, char esc, Ahead ahead)
      : delim_(delim), esc_(esc), next_delim_(ahead) {
    d0_ = delim[0];
    d1_ = !kOne && d0_ != '\0' ? delim[1] : '\0';
    d2_ = d1_ != '\0' ? delim[2] : '\0';
    // One delimiter and no escape: strchrnul at once.
    inline_ = kOne ? esc != '\0' : d2_ == '\0' || delim[3] == '\0';
    high_ = max_of(max_of(byte_of(d0_), byte_of(d1_)), max_of(byte_of(d2_), byte_of(esc)));
  }

  // The first stop (a delimiter, the escape or the terminator) at or after p.
  char *find(char *p) {
    // No escape and no inline look: the C library's scan is all there is.
    // (Tested here, first: otherwise GCC 12's jump threading makes that scan
    // twice for more than three delimiters.)
    if (esc_ == '\0' && !inline_)
      return find_delim(p);
    if (inline_) {
#pragma GCC unroll 16
      for (size_t i = 0; i < kInlineBytes; ++i, ++p)
        if (is_stop(*p))
          return p;
    }
    return find_past_inline(p);
  }

  Ahead ahead() const {
    return next_delim_;
  }

  // Copies the bytes from r up to the first stop to w, which is behind r, and
  // advances both; r is left on the stop. The escape is set.
  void copy_to_stop(char *&w, char *&r) {
    if (inline_) {
      const LibraryScan near = *this; // a copy, which the stores through w cannot alias
#pragma GCC unroll 16
      for (size_t i = 0; i < kInlineBytes; ++i, ++r, ++w) {
        if (near.is_stop(*r))
          return;
        *w = *r;
      }
    }
    char *const stop = find_past_inline(r);
    const size_t n = static_cast<size_t>(stop - r);
    memmove(w, r, n);
    w += n;
    r = stop;
  }

private:
  // Bytes tested inline before handing over to the C library. Both loops over
  // them are unrolled (#pragma GCC unroll, which clang takes too): 10-15% off
  // tokens of 8 bytes and more.
  static constexpr size_t kInlineBytes = 6;

  // Whether c is a stop of the inline look. The escape is tested first: past
  // an escape, the next stop is most often another.
  bool is_stop(char c) const {
    return byte_of(c) <= high_ && matches(byte_of(c));
  }
  // The same, for a byte c no higher than the highest stop.
  bool matches(unsigned c) const {
    if (c == byte_of(esc_) || c == byte_of(d0_))
      return true;
    if (!kOne && (c == byte_of(d1_) || c == byte_of(d2_)))
      return true;
    return c == 0;
  }

  // The first delimiter or terminator at or after p.
  char *find_delim(char *p) const {
    return kOne ? find_byte_or_end(p, delim_[0]) : p + strcspn(p, delim_);
  }

  // Two words, stored with one instruction. A GCC vector type, kept because
  // it measured faster: from two 8-byte stores, strcspn's 16-byte load of the
  // set waited some 8 ns a call.
  typedef unsigned long long Wide __attribute__((vector_size(16)));
  // c as byte i of a word, in memory order.
  static unsigned long long at(char c, unsigned i) {
    const unsigned shift = std::endian::native == std::endian::little ? 8 * i : 56 - 8 * i;
    return static_cast<unsigned long long>(byte_of(c)) << shift;
  }

  char *find_past_inline(char *p) {
    const char esc = esc_;
    if (esc == '\0')
      return find_delim(p);
    if (delim_[0] == '\0')
      return find_byte_or_end(p, esc);
    if (inline_ && !kOne) {
      // Two or three delimiters: one strcspn over them and the escape. Its
      // first load of the set is 16 bytes wide, and it waits (some 8 ns) for
      // narrower stores of the set still in flight: the set is stored at once.
      const Wide set_words = {at(d0_, 0) | at(d1_, 1) | at(d2_, 2) | at(esc, d2_ != '\0' ? 3 : 2),
                              0};
      alignas(16) char set[sizeof set_words];
      memcpy(set, &set_words, sizeof set);
      return p + strcspn(p, set);
    }
    // One delimiter (strchrnul beats strcspn), or more than three: two passes,
    // with the caller's delim and the escape as they are. The delimiter found
    // is kept from one escape to the next, so a token with many escapes is
    // still scanned once. A byte that is both a delimiter and the escape is
    // the stop either way, and the core takes it for an escape.
    if (next_delim_ == nullptr || next_delim_ < p)
      next_delim_ = find_delim(p);
    void *const e = memchr(p, esc, static_cast<size_t>(next_delim_ - p));
    return e != nullptr ? static_cast<char *>(e) : next_delim_;
  }

  const char *delim_;
  char esc_;
  char d0_, d1_, d2_; // the first delimiters, NUL past the end of delim
  unsigned high_;     // the highest of these and the escape
  bool inline_;       // the inline look holds all of delim, and is worth it
  char *next_delim_;  // the first delimiter or terminator past the last stop, if known
};

} // namespace
} // namespace stresep_internal

#endif
