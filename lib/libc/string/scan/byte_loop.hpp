// SPDX-License-Identifier: BSD-2-Clause
// The byte loop scan, for C libraries whose string routines go a word or a
// byte at a time, and the portable path's scan (plain C++): a byte loop that
// skips the bytes above the highest stop, the bulk of most text, costs fewer
// instructions a byte than they do. The bytes it cannot skip are compared
// with each stop, and past a few of them looked up in a table of the stops.
#ifndef STRESEP_SCAN_BYTE_LOOP_HPP
#define STRESEP_SCAN_BYTE_LOOP_HPP

#include "shared.hpp"

#include <stddef.h>
#include <string.h>

namespace stresep_internal {
namespace {

// After an escape, the rest of the string moves. A call of strlen and one of
// memmove cost some 80 instructions on PowerPC before their first byte, the
// byte loop 4 to 5 a byte: after a token shorter than kByteLoopShortToken,
// most often one of a line of short fields, whose rest is short too, up to
// kByteLoopRestBytes of the rest are moved a byte at a time, and the C
// library moves what is left; after a longer one, the C library moves all
// of it (doc/performance.md).
constexpr size_t kByteLoopRestBytes = 48;
constexpr ptrdiff_t kByteLoopShortToken = 16;

// The ends of unescape_few that call the C library, entered by a jump.
//
// The token ends the string: its bytes from w up to the terminator at end
// are cleared and the cursor set to null.
STRESEP_NOINLINE inline char *end_at(char **stringp, char *tok, char *w, char *end) {
  clear(w, end);
  *stringp = nullptr;
  return tok;
}
// The rest is moved and more than one escape was removed: the bytes from w
// up to the terminator at end are cleared, and the cursor set to next.
STRESEP_NOINLINE inline char *end_rest(char **stringp, char *tok, char *next, char *w, char *end) {
  clear(w, end);
  *stringp = next;
  return tok;
}
// The rest from src on moves to dst; the cursor is then set to next.
STRESEP_NOINLINE inline char *move_far_rest(char **stringp, char *tok, char *next, char *dst,
                                            char *src) {
  stresep_internal::move_rest(dst, src);
  *stringp = next;
  return tok;
}

// The token holds an escape at r, and its bytes before r are in place; delim
// holds one delimiter (kOne) or up to three. The token is compacted a byte at
// a time, the stores going to r + gap (gap is 0 or less, and widens by one at
// each escape), then the rest of the string moved. It keeps what it needs in
// the registers that a call may change and hands what calls the C library to
// the functions above by a jump: it saves no register, and sets up no scan
// again. Opaque: GCC would otherwise pass it delim[0] for delim, and the
// calls without an escape would keep one more register for it.
template <bool kOne>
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
  // After a short token, most often among short ones, the rest is short too.
  const size_t bytes = r - tok < kByteLoopShortToken ? kByteLoopRestBytes : 0;
  for (char *const end = src + bytes; src != end; ++src) {
    const unsigned b = byte_of(*src);
    if (b == 0) {
      if (gap != -1)
        return end_rest(stringp, tok, w + 1, src + gap, src);
      src[-1] = '\0';
      *stringp = w + 1;
      return tok;
    }
    src[gap] = static_cast<char>(b);
  }
  return move_far_rest(stringp, tok, w + 1, src + gap, src);
}
template <bool kOne>
class ByteLoopScan {
public:
  // This scan keeps nothing for the next one.
  struct Ahead {};

  // Both kinds of call in one function: on PowerPC, apart, the calls with an
  // escape cost more than the calls without one save.
  static constexpr bool kEscapeApart = false;

  ByteLoopScan(const char *delim, char esc, Ahead /*ahead*/) : delim_(delim), esc_(esc) {
    d0_ = delim[0];
    d1_ = !kOne && d0_ != '\0' ? delim[1] : '\0';
    d2_ = d1_ != '\0' ? delim[2] : '\0';
    inline_ = kOne || d2_ == '\0' || delim[3] == '\0';
    high_ = max_of(max_of(byte_of(d0_), byte_of(d1_)), max_of(byte_of(d2_), byte_of(esc)));
    lowest_ = min_of(min_of(non_nul(d0_), non_nul(d1_)), min_of(non_nul(d2_), non_nul(esc)));
    space_ = byte_of(' ') <= high_ && is_stop(byte_of(' ')) ? 256 : ' ';
  }

  // The first stop (a delimiter, the escape or the terminator) at or after p.
  char *find(char *p) const {
    if (inline_) {
      unsigned compared = 0;
      p = skip(p, high_, space_,
               [&](unsigned c) { return is_stop(c) || ++compared == kComparedBytes; });
      if (compared < kComparedBytes)
        return p;
    }
    return find_in_table(p);
  }

  static Ahead ahead() { return {}; }

  // With up to three delimiters, unescape_few removes a token's escapes and
  // moves the rest of the string, which the core's unescape() jumps to.
  static bool unescapes(const char *delim) {
    return kOne || delim[0] == '\0' || delim[1] == '\0' || delim[2] == '\0' || delim[3] == '\0';
  }
  static char *unescape(char **stringp, char *tok, char *r, const char *delim) {
    return unescape_few<kOne>(stringp, tok, r, delim);
  }

  // Copies the bytes from r up to the first stop to w, which is behind r, and
  // advances both; r is left on the stop. The escape is set. Escapes met
  // among the compared bytes are removed on the way, keeping the byte after
  // each: r is left on an escape only past those bytes, or on an escape of
  // the terminator.
  void copy_to_stop(char *&w, char *&r) const {
    if (inline_) {
      // The stops are held in locals, which the stores cannot alias. The
      // stores go through r, to r + gap (w; gap is 0 or less), so that the
      // loop advances one pointer: a byte passed over costs a load with
      // update and an indexed store on PowerPC. Each escape removed widens
      // the gap by one.
      const unsigned high = high_;
      const unsigned space = space_;
      const unsigned lowest = lowest_;
      const unsigned esc = byte_of(esc_);
      const unsigned d0 = byte_of(d0_);
      const unsigned d1 = byte_of(d1_);
      const unsigned d2 = byte_of(d2_);
      ptrdiff_t gap = w - r;
      for (unsigned compared = 0;;) {
        unsigned c = byte_of(*r);
        while (passes(c, high, space)) {
          r[gap] = static_cast<char>(c);
          c = byte_of(*++r);
        }
        if (is_stop(c, lowest, esc, d0, d1, d2)) {
          if (c != esc || r[1] == '\0') {
            w = r + gap;
            return;
          }
          r[gap] = r[1];
          r += 2;
          --gap;
          continue;
        }
        if (++compared == kComparedBytes)
          break;
        r[gap] = static_cast<char>(c);
        ++r;
      }
      w = r + gap;
    }
    char *const stop = find_in_table(r);
    const size_t n = static_cast<size_t>(stop - r);
    memmove(w, r, n);
    w += n;
    r = stop;
  }

private:
  // Bytes compared with each stop before building the table.
  static constexpr unsigned kComparedBytes = 4;

  static constexpr unsigned min_of(unsigned a, unsigned b) { return a < b ? a : b; }
  // c as a stop's value, or 256 for NUL, which is no stop of the inline set.
  static constexpr unsigned non_nul(char c) { return c != '\0' ? byte_of(c) : 256; }

  // Whether c, no higher than the highest stop, is a stop. Below the lowest
  // stop other than NUL, only NUL is; past it, c is not NUL. The escape is
  // tested first: past an escape, the next stop is most often another.
  bool is_stop(unsigned c) const {
    return is_stop(c, lowest_, byte_of(esc_), byte_of(d0_), byte_of(d1_), byte_of(d2_));
  }
  // The same, with the stops as values.
  static bool is_stop(unsigned c, unsigned lowest, unsigned esc, unsigned d0, unsigned d1,
                      unsigned d2) {
    if (c < lowest)
      return c == 0;
    if (c == esc || c == d0)
      return true;
    return !kOne && (c == d1 || c == d2);
  }

  // Whether the loops pass over c at once: c is above `high`, the highest
  // stop (letters, most text), or is a space that is not a stop, the commonest
  // of the bytes below; `space` is ' ', or 256 when a space is a stop. Such a
  // byte takes three instructions on PowerPC, a space two more.
  static bool passes(unsigned c, unsigned high, unsigned space) {
    if (c > high) [[likely]]
      return true;
    if (c == space) [[likely]]
      return true;
    return false;
  }

  // The first byte at or after p that the loops do not pass over and that
  // `stop` holds.
  template <class Stop>
  static char *skip(char *p, unsigned high, unsigned space, Stop stop) {
    unsigned c = byte_of(*p);
    while (passes(c, high, space) || !stop(c))
      c = byte_of(*++p);
    return p;
  }

  // The first stop at or after p, found with a table of the stops that covers
  // the bytes up to the highest one.
  char *find_in_table(char *p) const {
    if (inline_)
      return find_in_table(p, delim_, esc_, high_);
    unsigned high = byte_of(esc_);
    for (const char *d = delim_; *d != '\0'; ++d)
      high = max_of(high, byte_of(*d));
    return find_in_table(p, delim_, esc_, high);
  }
  STRESEP_NOINLINE static char *find_in_table(char *p, const char *delim, char esc, unsigned high) {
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
      table[byte_of(*d)] = 1;
      if (*d == '\0')
        break;
    }
    table[byte_of(esc)] = 1;
    return skip_in_table(p, high, table[byte_of(' ')] != 0 ? 256 : ' ', table);
  }
  // Kept apart so that the table's address stays in a register: one indexed
  // load per byte.
  STRESEP_NOINLINE static char *skip_in_table(char *p, unsigned high, unsigned space,
                                              const unsigned char *table) {
    return skip(p, high, space, [&](unsigned c) { return table[c] != 0; });
  }

  const char *delim_;
  char esc_;
  char d0_, d1_, d2_; // the first delimiters, NUL past the end of delim
  unsigned high_;     // the highest of these and the escape
  unsigned lowest_;   // the lowest of them other than NUL (256 if none)
  unsigned space_;    // ' ', or 256 when a space is a stop
  bool inline_;       // the inline look holds all of delim
};

} // namespace
} // namespace stresep_internal

#endif
