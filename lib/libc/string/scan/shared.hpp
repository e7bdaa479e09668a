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

// Sets the bytes from p up to end to NUL: one per escape removed, most often
// just one, which a call to memset would cost many times over.
inline void clear(char *p, char *end) {
  if (end - p == 1)
    *p = '\0';
  else
    memset(p, 0, static_cast<size_t>(end - p));
}

// Moves the rest of the string, from src up to its terminator, to dst in front
// of it, and sets the bytes it leaves behind to NUL. The terminator itself is
// not written.
inline void move_rest(char *dst, char *src) {
  const size_t n = strlen(src);
  memmove(dst, src, n); // NOLINT(bugprone-not-null-terminated-result): the terminator stays put
  clear(dst + n, src + n);
}

// Whether delim holds at most three delimiters: few enough for unescape_few,
// which compares each byte with them.
inline bool few_delimiters(const char *delim) {
  return delim[0] == '\0' || delim[1] == '\0' || delim[2] == '\0' || delim[3] == '\0';
}

// Clears the bytes from w up to end, more than one, and returns tok: apart, so
// that end_at's common case, one byte, calls nothing and saves no register.
STRESEP_NOINLINE inline char *clear_more(char *tok, char *w, char *end) {
  memset(w, 0, static_cast<size_t>(end - w));
  return tok;
}

// The ends of unescape_few that call the C library, entered by a jump.
//
// The token ends the string: its bytes from w up to the terminator at end
// are cleared and the cursor set to null.
STRESEP_NOINLINE inline char *end_at(char **stringp, char *tok, char *w, char *end) {
  *stringp = nullptr;
  if (end - w != 1)
    return clear_more(tok, w, end);
  *w = '\0';
  return tok;
}
// The rest is moved and more than one escape was removed: the bytes from w
// up to the terminator at end are cleared, and the cursor set to next.
STRESEP_NOINLINE inline char *end_rest(char **stringp, char *tok, char *next, char *w, char *end) {
  clear(w, end);
  *stringp = next;
  return tok;
}
// Whether a rest that moves by one byte, past one escape, goes a word at a
// time here (move_down_one) rather than by the C library's memmove: on 32-bit
// PowerPC glibc's memmove toward a destination of another alignment costs
// some 2.4 instructions a byte, this loop 1.1 (doc/performance.md).
// STRESEP_WORD_MOVE can force it either way (the tests take it on the host).
#ifndef STRESEP_WORD_MOVE
#if defined(__powerpc__) && !defined(__powerpc64__)
#define STRESEP_WORD_MOVE 1
#else
#define STRESEP_WORD_MOVE 0
#endif
#endif
constexpr bool kWordMove = STRESEP_WORD_MOVE;

// Past a token that stops at an escape, the rest of the string moves. On
// PowerPC a call of strlen and the move after it cost some 60 to 80
// instructions before their first byte, a byte loop 4.5 a byte: after a token
// shorter than kByteLoopShortToken, most often one of a line of short fields,
// whose rest is short too, the byte loop scan moves up to kByteLoopRestBytes
// of the rest a byte at a time, and strlen and the move what is left. The word
// move costs fewer than the byte loop from tokens of 8 bytes on (in a line of
// such fields the rest averages 31.5 bytes), the C library's memmove from 16
// (doc/performance.md).
constexpr size_t kByteLoopRestBytes = 48;
constexpr ptrdiff_t kByteLoopShortToken = kWordMove ? 8 : 16;

// The 4 bytes that follow the first byte of word, in memory order: word's
// last 3 and next's first.
constexpr uint32_t word_after_byte(uint32_t word, uint32_t next) {
  return std::endian::native == std::endian::big ? word << 8 | next >> 24 : word >> 8 | next << 24;
}
// Stores at p the 4 bytes that follow p's first, where word holds the 4 at p,
// and returns the 4 at p + 4.
inline uint32_t move_word_down(char *p, uint32_t word) {
  uint32_t next;
  memcpy(&next, p + 4, sizeof next);
  const uint32_t out = word_after_byte(word, next);
  memcpy(p, &out, sizeof out);
  return next;
}

// Moves the string at dst + 1, through its terminator at end, to dst: whole
// words from dst's alignment on, four a round, each stored as soon as the
// next is loaded; the bytes before and after one at a time. No load reads a
// byte past end.
inline void move_down_one(char *dst, const char *end) {
  if (end - dst >= 14) {
    // Up to 3 bytes, then at least two words.
    for (; reinterpret_cast<uintptr_t>(dst) % sizeof(uint32_t) != 0; ++dst)
      *dst = dst[1];
    // The words stored: the load after the last one ends at end.
    const size_t words = static_cast<size_t>(end - dst - 3) / 4;
    uint32_t word;
    memcpy(&word, dst, sizeof word);
    for (size_t rounds = words / 4; rounds != 0; --rounds) {
      word = move_word_down(dst, word);
      word = move_word_down(dst + 4, word);
      word = move_word_down(dst + 8, word);
      word = move_word_down(dst + 12, word);
      dst += 16;
    }
    if (words % 4 >= 2) {
      word = move_word_down(dst, word);
      word = move_word_down(dst + 4, word);
      dst += 8;
    }
    if (words % 2 != 0) {
      move_word_down(dst, word);
      dst += 4;
    }
    // 3 to 6 bytes are left, the last of them the terminator's.
    const ptrdiff_t left = end - dst;
    dst[0] = dst[1];
    dst[1] = dst[2];
    dst[2] = dst[3];
    if (left >= 4)
      dst[3] = dst[4];
    if (left >= 5)
      dst[4] = dst[5];
    if (left >= 6)
      dst[5] = dst[6];
    return;
  }
  // A short string, through its terminator.
  for (;; ++dst) {
    const char c = dst[1];
    *dst = c;
    if (c == '\0')
      return;
  }
}

// The rest from src on moves to dst; the cursor is then set to next.
STRESEP_NOINLINE inline char *move_far_rest(char **stringp, char *tok, char *next, char *dst,
                                            char *src) {
  *stringp = next;
  if (src - dst == 1) {
    // One escape removed: through the terminator, which the byte before it
    // takes the value of.
    if (kWordMove)
      move_down_one(dst, src + strlen(src));
    else
      memmove(dst, src, strlen(src) + 1);
    return tok;
  }
  stresep_internal::move_rest(dst, src);
  return tok;
}

// The rest from src on moves to dst, past more than one escape; the cursor is
// then set to next. Apart, for unescape_few without kRestApart, whose frame
// then holds only what the move past one escape needs.
STRESEP_NOINLINE inline char *move_rest_apart(char **stringp, char *tok, char *next, char *dst,
                                              char *src) {
  *stringp = next;
  stresep_internal::move_rest(dst, src);
  return tok;
}

// The token holds an escape at r, and its bytes before r are in place; delim
// holds one delimiter (kOne) or up to three. The token is compacted a byte at
// a time, the stores going to r + gap (gap is 0 or less, and widens by one at
// each escape), then the rest of the string moved: after a token shorter than
// kByteLoopShortToken, its first kRestBytes a byte at a time, then by the C
// library (where kWordMove says so, a rest that moves one byte by
// move_down_one). kRestApart: the C library is called from the functions above,
// entered by a jump, and this one keeps what it needs in the registers that a
// call may change (no register saved); without, from here past one escape
// and from move_rest_apart past more. It sets up no scan again. Opaque: GCC
// would otherwise pass it delim[0] for delim, and the calls without an escape
// would keep one more register for it.
template <bool kOne, size_t kRestBytes, bool kRestApart>
STRESEP_OPAQUE inline char *unescape_few(char **stringp, char *tok, char *r, const char *delim) {
  const unsigned e = byte_of(*r);
  const unsigned d0 = byte_of(delim[0]);
  const unsigned d1 = !kOne && d0 != 0 ? byte_of(delim[1]) : 0;
  const unsigned d2 = d1 != 0 ? byte_of(delim[2]) : 0;
  const unsigned high = max_of(max_of(d0, d1), max_of(d2, e));
  ptrdiff_t gap = 0;
  unsigned c;
  for (;;) {
    // r is at an escape: keep the byte after it, whatever it is.
    c = byte_of(r[1]);
    r[gap] = static_cast<char>(c);
    if (c == 0) // a trailing escape, of the terminator at r + 1
      return end_at(stringp, tok, r + gap + 1, r + 1);
    r += 2;
    --gap;
    for (;;) {
      c = byte_of(*r);
      while (c > high) {
        r[gap] = static_cast<char>(c);
        c = byte_of(*++r);
      }
      if (c == e || c == d0 || c == 0 || (!kOne && (c == d1 || c == d2)))
        break;
      r[gap] = static_cast<char>(c);
      ++r;
    }
    if (c != e)
      break;
  }
  char *const w = r + gap;
  if (c == 0)
    return end_at(stringp, tok, w, r);
  // The delimiter's place moves to w, and the rest of the string with it.
  *w = '\0';
  char *src = r + 1;
  if constexpr (!kRestApart) {
    // All of the rest by the C library. Past one escape, from here: the cursor
    // is set first and the rest moves through its terminator, so that only tok
    // lives across the calls (on x86-64, three registers saved, not six). Past
    // more, from move_rest_apart, entered by a jump.
    if (gap != -1)
      return move_rest_apart(stringp, tok, w + 1, src + gap, src);
    *stringp = w + 1;
    memmove(src - 1, src, strlen(src) + 1);
    return tok;
  }
  // After a short token, most often among short ones, the rest is short too.
  // Each byte is loaded at the end of the round before: GCC 12 zero-extends a
  // byte loaded and tested in the same round before the test, on PowerPC one
  // instruction more a byte.
  if (kRestBytes != 0 && r - tok < kByteLoopShortToken) {
    unsigned b = byte_of(*src);
    for (char *const end = src + kRestBytes; b != 0;) {
      src[gap] = static_cast<char>(b);
      b = byte_of(*++src);
      if (src == end)
        return move_far_rest(stringp, tok, w + 1, src + gap, src);
    }
    if (gap != -1)
      return end_rest(stringp, tok, w + 1, src + gap, src);
    src[-1] = '\0';
    *stringp = w + 1;
    return tok;
  }
  return move_far_rest(stringp, tok, w + 1, src + gap, src);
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
// The same, as a vector.
inline void marks8(Bytes8 &m, const char *p, char c) {
  Bytes8 v;
  memcpy(&v, p, sizeof v);
  m = v == static_cast<unsigned char>(c);
}
// The lanes of m as a word.
inline Word word(const Bytes8 &m) {
  Word w;
  memcpy(&w, &m, sizeof w);
  return w;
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
// Whether the marks of two words are joined in vector lanes, with one move
// out (x86-64: one instruction fewer than two moves), or moved out each:
// GCC joins them in lanes itself on aarch64, where the join written out lays
// out the shortest spans with a jump more.
#ifdef __aarch64__
constexpr bool kJoinInLanes = false;
#else
constexpr bool kJoinInLanes = true;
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
    if (!kShortWords && n > 8) {
      const Word a = marks8(p, c);
      if (a != 0)
        return p + first(a);
    }
    const Word b = marks8(q - 8, c);
    if (!kShortWords)
      return b != 0 ? q - 8 + first(b) : q;
    if constexpr (kJoinInLanes) {
      Bytes8 ma;
      Bytes8 mb;
      marks8(ma, p, c);
      marks8(mb, q - 8, c);
      const Word both = word(ma | mb);
      if (both == 0)
        return q;
      // Where the first 8 hold none, both is the last 8's.
      const Word a = word(ma);
      return a != 0 ? p + first(a) : q - 8 + first(both);
    }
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

// The first byte a or b in [p, q), or q, where q is the terminator: every
// byte of the span and q lie in the string. 16 bytes at a time, the last 16
// those that end at q; under 16, the first and last 8 or 4, overlapping; under
// 4, a byte at a time. The stop most often lies among the first bytes.
STRESEP_ALWAYS_INLINE inline char *find_either(char *p, char *q, char a, char b) {
  if (q - p >= 16) {
    Bytes sa = {};
    Bytes sb = {};
    sa += static_cast<unsigned char>(a);
    sb += static_cast<unsigned char>(b);
    for (;;) {
      Bytes v;
      load(v, p);
      const Bytes m = (v == sa) | (v == sb);
      if (any(m))
        return p + first(m);
      p += 16;
      if (q - p <= 16) {
        if (p == q)
          return q;
        // The 16 bytes that end at q.
        load(v, q - 16);
        const Bytes n = (v == sa) | (v == sb);
        return any(n) ? q - 16 + first(n) : q;
      }
    }
  }
  if (q - p >= 8) {
    const Word x = marks8(p, a) | marks8(p, b);
    if (x != 0)
      return p + first(x);
    const Word y = marks8(q - 8, a) | marks8(q - 8, b);
    return y != 0 ? q - 8 + first(y) : q;
  }
  if (q - p >= 4) {
    // The 4 bytes at p and the 4 that end at q, in one word.
    unsigned lo;
    unsigned hi;
    memcpy(&lo, p, sizeof lo);
    memcpy(&hi, q - 4, sizeof hi);
    const bool little = std::endian::native == std::endian::little;
    const Word w = little ? lo | static_cast<Word>(hi) << 32 : static_cast<Word>(lo) << 32 | hi;
    const Word k = marks(w, a) | marks(w, b);
    if (k == 0)
      return q;
    // Byte i of the word lies at p + i, or at q - 8 + i past the first 4.
    const unsigned i = first(k);
    return i < 4 ? p + i : q - 8 + i;
  }
  for (; p < q; ++p)
    if (*p == a || *p == b)
      return p;
  return q;
}

} // namespace lanes

// One delimiter, and the token holds an escape at r, its bytes before r in
// place. The rest of the string is measured first; then the first delimiter
// or escape after the escaped byte is found in lanes over bytes known to lie
// in the string, and where it is no escape, all of the string from r + 1
// moves one byte to the front in one memmove, as the plain definition moves
// it: no byte compacted one at a time. The escape and the delimiter are read
// after the call of strlen, so that fewer registers live across it. A token with
// a second escape is compacted by unescape_few from the first: only the
// search is lost.
template <size_t kRestBytes, bool kRestApart>
STRESEP_OPAQUE inline char *unescape_once(char **stringp, char *tok, char *r, const char *delim) {
  if (r[1] == '\0') // a trailing escape, of the terminator at r + 1
    return end_at(stringp, tok, r, r + 1);
  char *const end = r + 2 + strlen(r + 2);
  const char e = *r;
  char *const q = lanes::find_either(r + 2, end, delim[0], e);
  if (*q == e) [[unlikely]] // (or q, the delimiter, where it is the escape too)
    return unescape_few<true, kRestBytes, kRestApart>(stringp, tok, r, delim);
  *stringp = q != end ? q : nullptr;
  // Through the terminator, which the byte before it takes the value of; the
  // delimiter's new place is cleared after (cleared before, the move's wide
  // loads would wait on the byte store).
  memmove(r, r + 1, static_cast<size_t>(end - r));
  q[-1] = '\0';
  return tok;
}
#endif

} // namespace
} // namespace stresep_internal

#endif
