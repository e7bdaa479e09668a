// SPDX-License-Identifier: BSD-2-Clause
// stresep: take the next token off a string, in place, honouring an escape byte.
//
// Results are those of the plain definition: scan byte by byte; an escape is
// removed by moving the rest of the string, through its terminator, one byte
// towards the front, and the byte it exposes is kept without being tested; the
// first untested byte found in delim (or the NUL) ends the token. That
// definition costs a strlen of the whole rest on every call and a move of the
// whole rest on every escape. This one reads only the token: inline, byte by
// byte, and where the C library's string routines are vectorised, with its
// strchrnul, strcspn and memchr past the first bytes. It compacts the token as
// it goes and moves the rest of the string once, after the token, and only
// when it removed escapes. It touches no byte outside the string from the
// cursor through its terminator, and never writes the terminator.
#include <stresep.h>

#include <stddef.h>
#include <string.h>

namespace {

// Per-platform tuning, from measurements (bench/): how a scan goes on past
// its first bytes. STRESEP_LIBRARY_SCAN=0 or 1 overrides the choice, so that
// each way can be tested on any host.
#ifndef STRESEP_LIBRARY_SCAN
#if defined(__x86_64__) || defined(__aarch64__)
#define STRESEP_LIBRARY_SCAN 1
#else
#define STRESEP_LIBRARY_SCAN 0
#endif
#endif
#if STRESEP_LIBRARY_SCAN
// The C library's strchrnul, strcspn and memchr use vector instructions: past
// a few bytes they beat any byte loop, but each costs a call and some set-up.
constexpr bool kLibraryScan = true;
constexpr size_t kInlineBytes = 6;       // bytes tested inline before handing over
constexpr unsigned kComparedBytes = 0;   // (unused)
constexpr bool kInlineLoneDelim = false; // one delimiter, no escape: strchrnul at once
#else
// The C library's routines go a word or a byte at a time (PowerPC): a byte
// loop that skips bytes above the highest stop costs fewer instructions per
// byte, so the scan stays inline. The bytes it cannot skip are compared with
// each stop, and past a few of them looked up in a table of the stops.
constexpr bool kLibraryScan = false;
constexpr size_t kInlineBytes = 0;     // (unused)
constexpr unsigned kComparedBytes = 4; // bytes compared before building the table
constexpr bool kInlineLoneDelim = true;
#endif

#ifndef STRESEP_VECTOR_SCAN
#if defined(__aarch64__)
#define STRESEP_VECTOR_SCAN 1
#else
#define STRESEP_VECTOR_SCAN 0
#endif
#endif
// Past the first bytes, a scan for more than one stop (up to three delimiters
// and the escape) compares 32 bytes at a time with vector instructions, over
// the bytes that strnlen has shown to lie in the string.
constexpr bool kVectorScan = kLibraryScan && STRESEP_VECTOR_SCAN;
// With it: the bytes tested inline before the vectors, for two or three
// delimiters (17, measured against 6 to 24 on aarch64), and the bytes copied
// inline after an escape with one delimiter.
constexpr size_t kVectorInlineBytes = 17;
constexpr size_t kLoneCopyBytes = 6;

// The byte that matches esc when read as a plain char, or NUL when none can:
// esc is 0 or lies outside the range of char (so -23 matches 0xE9 only where
// char is signed, and 233 only where it is unsigned).
inline char escape_byte(int esc) {
  const char e = static_cast<char>(esc);
  return static_cast<int>(e) == esc ? e : '\0';
}

// Finds where a scan stops: at a delimiter, the escape or the terminator.
//
// The first bytes are tested inline against up to three delimiters, the escape
// and NUL. Delimiters and escapes are mostly punctuation: one comparison with
// the highest stop clears letters, one with the lowest clears spaces and
// control bytes, and only the bytes in between are compared with each stop.
// Past those bytes, or with a larger set, the scan goes on as the platform
// does it best: with the C library's routines, or over a table of the stops.
//
// kOne: delim is one byte, the commonest case, which then compares each byte
// with fewer stops and needs less set-up.
template <bool kOne>
class Stops {
public:
  Stops(const char *delim, char esc) : delim_(delim), esc_(esc) {
    d0_ = delim[0];
    d1_ = !kOne && d0_ != '\0' ? delim[1] : '\0';
    d2_ = d1_ != '\0' ? delim[2] : '\0';
    if constexpr (kOne)
      inline_ = kInlineLoneDelim || (esc != '\0' && !kVectorScan);
    else
      inline_ = d2_ == '\0' || delim[3] == '\0';
    high_ = max(max(u(d0_), u(d1_)), max(u(d2_), u(esc)));
    if constexpr (!kLibraryScan) {
      low_ = min(min(low(d0_), low(d1_)), min(low(d2_), low(esc)));
      space_ = has(' ') ? 256 : ' ';
    }
  }

  // The first stop at or after p.
  char *find(char *p) {
    // No escape and no inline look: the C library's scan is all there is.
    // (Tested here, first: otherwise GCC 12's jump threading makes that scan
    // twice for more than three delimiters.)
    if (kLibraryScan && esc_ == '\0' && !inline_)
      return find_delim(p);
    if (kVectorScan && kOne && esc_ != '\0')
      return find_lone(p, d0_, esc_);
    if (inline_) {
      if constexpr (kLibraryScan) {
#pragma GCC unroll 16
        for (size_t i = 0; i < (kVectorScan ? kVectorInlineBytes : kInlineBytes); ++i, ++p)
          if (has(*p))
            return p;
      } else {
        unsigned compared = 0;
        p = skip(p, high_, space_,
                 [&](unsigned c) { return has_low(c) || ++compared == kComparedBytes; });
        if (compared < kComparedBytes)
          return p;
      }
    }
    return find_long(p);
  }

  // Copies the bytes from r up to the first stop to w, which is behind r, and
  // advances both; r is left on the stop. The escape is set.
  void copy_to_stop(char *&w, char *&r) {
    if (inline_ || (kVectorScan && kOne)) {
      const Stops near = *this; // a copy, which the stores through w cannot alias
      if constexpr (kLibraryScan) {
#pragma GCC unroll 16
        for (size_t i = 0; i < (kVectorScan ? kLoneCopyBytes : kInlineBytes); ++i, ++r, ++w) {
          if (near.has(*r))
            return;
          *w = *r;
        }
      } else {
        // As skip() does, copying as it goes. Escapes are removed on the way,
        // keeping the byte after each: r is left on an escape only past the
        // compared bytes, or on an escape of the terminator.
        for (unsigned compared = 0;;) {
          unsigned c = u(*r);
          while (__builtin_expect(c > near.high_, 1) || c == near.space_) {
            *w++ = static_cast<char>(c);
            c = u(*++r);
          }
          if (near.has_low(c)) {
            if (c != u(near.esc_) || r[1] == '\0')
              return;
            *w++ = r[1];
            r += 2;
            continue;
          }
          if (++compared == kComparedBytes)
            break;
          *w++ = static_cast<char>(c);
          ++r;
        }
      }
    }
    char *stop = find_long(r);
    const size_t n = static_cast<size_t>(stop - r);
    memmove(w, r, n);
    w += n;
    r = stop;
  }

private:
  static unsigned u(char c) {
    return static_cast<unsigned char>(c);
  }
  static unsigned max(unsigned a, unsigned b) {
    return a > b ? a : b;
  }
  static unsigned min(unsigned a, unsigned b) {
    return a < b ? a : b;
  }
  static unsigned low(char c) {
    return c != '\0' ? u(c) : 256;
  }

  // Whether c is a stop of the inline set.
  bool has(char c) const {
    return u(c) <= high_ && has_low(u(c));
  }
  // The same, for a byte c no higher than the highest stop. The escape is
  // tested first: past an escape, the next stop is most often another.
  bool has_low(unsigned c) const {
    if (!kLibraryScan && c < low_)
      return c == 0;
    if (c == u(esc_) || c == u(d0_))
      return true;
    if (!kOne && (c == u(d1_) || c == u(d2_)))
      return true;
    // Past the lowest stop (target) c is not NUL.
    return kLibraryScan && c == 0;
  }

  // The first byte at or after p that is no higher than `high` and that
  // `stop` holds; `space` is ' ' when a space is not a stop (256 when it is).
  // Bytes above `high` (letters, most text) take three instructions each on
  // PowerPC, and spaces, the commonest of the bytes below, two more.
  template <class Stop>
  static char *skip(char *p, unsigned high, unsigned space, Stop stop) {
    unsigned c = u(*p);
    while (__builtin_expect(c > high, 1) || __builtin_expect(c == space, 1) || !stop(c))
      c = u(*++p);
    return p;
  }

  char *find_long(char *p) {
    if constexpr (kLibraryScan)
      return find_with_library(p);
    else
      return find_in_table(p, delim_, esc_, inline_ ? high_ : highest(delim_, esc_));
  }

  // The first delimiter or terminator at or after p.
  char *find_delim(char *p) const {
    return kOne ? strchrnul(p, delim_[0]) : p + strcspn(p, delim_);
  }

  // Two words, stored with one instruction.
  typedef unsigned long long Wide __attribute__((vector_size(16)));
  // c as byte i of a word, in memory order.
  static unsigned long long at(char c, unsigned i) {
    const unsigned shift = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? 8 * i : 56 - 8 * i;
    return static_cast<unsigned long long>(u(c)) << shift;
  }

  char *find_with_library(char *p) {
    if constexpr (kVectorScan) {
      if (kOne && esc_ != '\0')
        return find_lone_again(p);
      if (!kOne && inline_)
        return find_in_vectors(p);
    }
    if (esc_ == '\0')
      return find_delim(p);
    if (delim_[0] == '\0')
      return strchrnul(p, esc_);
    if (inline_ && !kOne) {
      // Two or three delimiters: one strcspn over them and the escape. Its
      // first load of the set is 16 bytes wide, and it waits (some 8 ns) for
      // narrower stores of the set still in flight: the set is stored at once.
      const Wide stops = {at(d0_, 0) | at(d1_, 1) | at(d2_, 2) | at(esc_, d2_ != '\0' ? 3 : 2), 0};
      alignas(16) char set[sizeof stops];
      memcpy(set, &stops, sizeof set);
      return p + strcspn(p, set);
    }
    // One delimiter (strchrnul beats strcspn), or more than three: two passes,
    // with the caller's delim and the escape as they are. The delimiter found
    // is kept from one escape to the next, so a token with many escapes is
    // still scanned once. The escape test includes that delimiter: a byte that
    // is both is an escape.
    if (next_delim_ == nullptr || next_delim_ < p)
      next_delim_ = find_delim(p);
    void *e = memchr(p, esc_, static_cast<size_t>(next_delim_ - p) + 1);
    return e != nullptr ? static_cast<char *>(e) : next_delim_;
  }

  typedef unsigned char Bytes __attribute__((vector_size(16)));
  typedef unsigned long long Halves __attribute__((vector_size(16)));

  // The stops among the 16 bytes at p, which lie in the string: each byte of
  // the result 0xFF at a stop, 0 elsewhere. The NUL of a missing delimiter
  // matches nothing there.
  Bytes stops_at(const char *p) const {
    Bytes v;
    memcpy(&v, p, sizeof v);
    Bytes m = (v == static_cast<unsigned char>(esc_)) | (v == static_cast<unsigned char>(d0_));
    if constexpr (!kOne)
      m |= (v == static_cast<unsigned char>(d1_)) | (v == static_cast<unsigned char>(d2_));
    return m;
  }
  static bool any(Bytes m) {
    const Halves h = reinterpret_cast<Halves>(m);
    return (h[0] | h[1]) != 0;
  }
  // The index of the first stop in a nonzero result of stops_at().
  static unsigned first(Bytes m) {
    const Halves h = reinterpret_cast<Halves>(m);
    const unsigned long long w = h[0] != 0 ? h[0] : h[1];
    const unsigned i =
        __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? __builtin_ctzll(w) / 8 : __builtin_clzll(w) / 8;
    return h[0] != 0 ? i : 8 + i;
  }

  // One delimiter and the escape: strchrnul finds the delimiter, and the
  // bytes before it, known to lie in the string, are searched for the escape.
  // Out of line: inlined, GCC 12 calls strchrnul ahead of the test of the
  // escape, and again on the path without one.
  __attribute__((noinline)) static char *find_lone(char *p, char d, char e) {
    return find_esc(p, strchrnul(p, d), e);
  }
  // The same, past an escape: the delimiter found is kept from one escape to
  // the next.
  __attribute__((noinline)) char *find_lone_again(char *p) {
    if (next_delim_ == nullptr || next_delim_ < p)
      next_delim_ = strchrnul(p, d0_);
    return find_esc(p, next_delim_, esc_);
  }

  // The first escape in [p, q), bytes known to lie in the string, or q.
  static char *find_esc(char *p, char *q, char esc) {
    const unsigned char e = static_cast<unsigned char>(esc);
    if (q - p >= 16) {
      for (; q - p >= 32; p += 32) {
        Bytes a, b;
        memcpy(&a, p, 16);
        memcpy(&b, p + 16, 16);
        const Bytes ma = a == e, mb = b == e;
        if (any(ma | mb))
          return any(ma) ? p + first(ma) : p + 16 + first(mb);
      }
      if (q - p >= 16) {
        Bytes a;
        memcpy(&a, p, 16);
        const Bytes ma = a == e;
        if (any(ma))
          return p + first(ma);
        p += 16;
      }
      if (p == q)
        return q;
      Bytes a;
      memcpy(&a, q - 16, 16);
      const Bytes ma = a == e;
      return any(ma) ? q - 16 + first(ma) : q;
    }
    if (q - p >= 8) {
      typedef unsigned char Word __attribute__((vector_size(8)));
      Word a, b;
      memcpy(&a, p, 8);
      memcpy(&b, q - 8, 8);
      const Word ma = a == e, mb = b == e;
      unsigned long long wa, wb;
      memcpy(&wa, &ma, 8);
      memcpy(&wb, &mb, 8);
      if (wa != 0)
        return p + (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? __builtin_ctzll(wa)
                                                              : __builtin_clzll(wa)) /
                       8;
      if (wb != 0)
        return q - 8 +
               (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? __builtin_ctzll(wb)
                                                          : __builtin_clzll(wb)) /
                   8;
      return q;
    }
    for (; p < q; ++p)
      if (*p == esc)
        return p;
    return q;
  }

  // The first stop at or after p: strnlen finds how many of the next bytes
  // (a window that doubles up to 1 KiB) lie in the string, and only those
  // are loaded, 32 at a time.
  char *find_in_vectors(char *p) const {
    const char *const start = p;
    for (size_t window = 64;; window = window < 1024 ? 2 * window : window) {
      const size_t n = strnlen(p, window);
      char *const end = p + n;
      for (; end - p >= 32; p += 32) {
        const Bytes a = stops_at(p), b = stops_at(p + 16);
        if (any(a | b))
          return any(a) ? p + first(a) : p + 16 + first(b);
      }
      if (n == window) // a multiple of 32: p is at end
        continue;
      // The terminator is at end, fewer than 32 bytes ahead.
      if (end - p >= 16) {
        const Bytes a = stops_at(p);
        if (any(a))
          return p + first(a);
        p += 16;
      }
      // The 16 bytes that end there, if the scan has passed that many: those
      // before p hold no stop.
      if (end - start >= 16) {
        const Bytes a = stops_at(end - 16);
        return any(a) ? end - 16 + first(a) : end;
      }
      for (; p < end; ++p)
        if (has(*p))
          return p;
      return end;
    }
  }

  // The highest stop.
  static unsigned highest(const char *delim, char esc) {
    unsigned high = u(esc);
    for (const char *d = delim; *d != '\0'; ++d)
      high = max(high, u(*d));
    return high;
  }
  // The first stop at or after p, found with a table of the stops that covers
  // the bytes up to the highest one, high.
  __attribute__((noinline)) static char *find_in_table(char *p, const char *delim, char esc,
                                                       unsigned high) {
    alignas(16) unsigned char table[256];
    // Most stops are punctuation: a table of 64 bytes is cleared in a few
    // stores, which the compiler writes out for 32 bytes at a time (64 at
    // once would be a call).
    if (high < 64) {
      memset(table, 0, 32);
      memset(table + 32, 0, 32);
    } else
      memset(table, 0, sizeof table);
    // delim's terminator marks NUL.
    for (const char *d = delim;; ++d) {
      table[u(*d)] = 1;
      if (*d == '\0')
        break;
    }
    table[u(esc)] = 1;
    return skip_in_table(p, high, table[u(' ')] != 0 ? 256 : ' ', table);
  }
  // Kept apart so that the table's address stays in a register: one indexed
  // load per byte.
  __attribute__((noinline)) static char *skip_in_table(char *p, unsigned high, unsigned space,
                                                       const unsigned char *table) {
    return skip(p, high, space, [&](unsigned c) { return table[c] != 0; });
  }

  const char *delim_;
  char esc_;
  char d0_, d1_, d2_;  // the first delimiters, NUL past the end of delim
  unsigned high_;      // the highest inline stop
  unsigned low_ = 0;   // the lowest inline stop other than NUL (256 if none)
  unsigned space_ = 0; // ' ', or 256 when a space is a stop
  bool inline_;        // the inline set holds all of delim, and its look is worth it
  char *next_delim_ = nullptr;
};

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
void move_rest(char *dst, char *src) {
  const size_t n = strlen(src);
  memmove(dst, src, n); // NOLINT(bugprone-not-null-terminated-result): the terminator stays put
  clear(dst + n, src + n);
}

// The token holds an escape at r, and its bytes before r are in place. The
// token is compacted in place from there: w is where its next byte goes, r the
// next byte to read among the unchanged bytes ahead.
template <bool kOne>
__attribute__((noinline)) char *unescape(char **stringp, char *tok, char *r, const char *delim,
                                         char esc) {
  Stops<kOne> stops(delim, esc);
  char *w = r;
  for (;;) {
    // r is at an escape: keep the byte after it, whatever it is.
    const char literal = r[1];
    *w++ = literal;
    if (literal == '\0') {
      // A trailing escape, of the terminator at r + 1.
      clear(w, r + 1);
      *stringp = nullptr;
      return tok;
    }
    r += 2;
    stops.copy_to_stop(w, r);
    if (*r == esc)
      continue;
    if (*r == '\0') {
      clear(w, r);
      *stringp = nullptr;
    } else {
      // The delimiter's place moves to w, and the rest of the string with it.
      *w = '\0';
      move_rest(w + 1, r + 1);
      *stringp = w + 1;
    }
    return tok;
  }
}

// The body of _stresep, for one kind of delim.
template <bool kOne>
char *split(char **stringp, char *tok, const char *delim, char e) {
  char *const stop = Stops<kOne>(delim, e).find(tok);
  if (*stop == '\0') {
    *stringp = nullptr;
  } else if (*stop == e) {
    return unescape<kOne>(stringp, tok, stop, delim, e);
  } else {
    *stop = '\0';
    *stringp = stop + 1;
  }
  return tok;
}

} // namespace

extern "C" char *_stresep(char **stringp, const char *delim, int esc) noexcept {
  char *const tok = *stringp;
  if (tok == nullptr)
    return nullptr;

  const char e = escape_byte(esc);
  if (delim[0] != '\0' && delim[1] == '\0')
    return split<true>(stringp, tok, delim, e);
  return split<false>(stringp, tok, delim, e);
}

extern "C" char *stresep(char **stringp, const char *delim, int esc) noexcept
    __attribute__((weak, alias("_stresep")));
