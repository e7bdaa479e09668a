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
#include <stdint.h>
#include <string.h>

namespace stresep_internal {
namespace {

// What the scan does whatever delim holds: the loop over the bytes, and the
// search with a table of the stops, one copy for both kinds of delim.
struct ByteTable {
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

  // The first stop at or after p, with a table of the stops in delim and esc,
  // the highest of which is high.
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
};

template <bool kOne>
class ByteLoopScan {
public:
  // Both kinds of call in one function: on PowerPC, apart, the calls with an
  // escape cost more than the calls without one save.
  static constexpr bool kEscapeApart = false;
  // Past a token's first escape, the core compacts the whole token one byte
  // at a time: the scan too reads a byte at a time, and a store a byte costs
  // less than measuring the rest and moving the token apart.
  static constexpr size_t kNearEscape = SIZE_MAX;

  ByteLoopScan(const char *delim, char esc, char * /*known*/) : delim_(delim), esc_(esc) {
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
      p = ByteTable::skip(p, high_, space_,
                          [&](unsigned c) { return is_stop(c) || ++compared == kComparedBytes; });
      if (compared < kComparedBytes)
        return p;
    }
    return find_in_table(p);
  }

  // The same, past a token's first bytes: unescape.hpp hands a token over
  // to it with more stops than it compares inline, or past many bytes at or
  // below the highest that are none; either way, the table pays at once.
  char *find_far(char *p) const { return find_in_table(p); }

  // Nothing is found ahead of the stop.
  static char *known() { return nullptr; }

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

  // The first stop at or after p, found with a table of the stops that covers
  // the bytes up to the highest one.
  char *find_in_table(char *p) const {
    if (inline_)
      return ByteTable::find_in_table(p, delim_, esc_, high_);
    unsigned high = byte_of(esc_);
    for (const char *d = delim_; *d != '\0'; ++d)
      high = max_of(high, byte_of(*d));
    return ByteTable::find_in_table(p, delim_, esc_, high);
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
