// SPDX-License-Identifier: BSD-2-Clause
// The C library search scan, for C libraries whose string routines use vector
// instructions: the C library's strchrnul or strcspn finds where the token
// ends, as strsep's own scan does, with no look at the bytes before; with one
// delimiter and an escape, the escape is then looked for among the bytes
// before that end (lanes::find, GCC vector types), which reads only those.
// Its costs show in instructions per token more than in time, on a busy core
// (doc/performance.md).
#ifndef STRESEP_SCAN_LIBC_SEARCH_HPP
#define STRESEP_SCAN_LIBC_SEARCH_HPP

#include "shared.hpp"

#include <bit>
#include <stddef.h>
#include <string.h>

namespace stresep_internal {
namespace {

// Past 64 bytes, the C library's wider vectors win, call and all. The
// delimiter q, and the first escape in [p, q) or q: both come back in
// registers, so that the delimiter is kept without living across the call.
struct FarFound {
  char *delim;
  char *stop;
};
STRESEP_NOINLINE inline FarFound find_escape_far(char *p, char *q, char esc) {
  void *const e = memchr(p, esc, static_cast<size_t>(q - p));
  return {q, e != nullptr ? static_cast<char *>(e) : q};
}

template <bool kOne>
class LibcSearchScan {
public:
  // A call with an escape set goes to a function of its own: the call
  // without one, strsep's, then saves fewer registers.
  static constexpr bool kEscapeApart = true;
  // The stop is most often a delimiter: its return is laid out straight.
  static constexpr bool kEndRare = true;

  // Past each escape, the bytes the core compacts one at a time before the
  // scan takes over, with one delimiter: the next stop most often lies among
  // them (a field with an escaped delimiter in it), where a call of
  // strchrnul costs more.
  static constexpr size_t kNearEscape = kOne ? 16 : 0;

  // Keeps only what it is given: each way below reads what it needs of delim.
  LibcSearchScan(const char *delim, char esc, char *known)
      : delim_(delim), esc_(esc), next_delim_(known) {}

  // The first stop (a delimiter, the escape or the terminator) at or after p.
  STRESEP_ALWAYS_INLINE char *find(char *p) {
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
        // Two or three delimiters: one strcspn over them and the escape. The
        // set is stored at once, in one store of two words, here where
        // strcspn reads it: its 16-byte load of the set would wait for
        // narrower stores still in flight.
        const lanes::Halves set_words = {
            at(d0, 0) | at(d1, 1) | at(d2, 2) | at(esc, d2 != '\0' ? 3 : 2), 0};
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

  char *known() const { return next_delim_; }

private:
  friend class LibcSearchScan<true>;

  // The span search takes 3 to 16 bytes as words: fewer instructions than a
  // byte at a time in every cell measured, splat and all.
  static constexpr bool kShortWords = true;

  // One delimiter (strchrnul beats strcspn), or more than three: the
  // delimiter first, then the escape before it. A byte that is both a
  // delimiter and the escape is the stop either way, and the core takes it for
  // an escape.
  STRESEP_ALWAYS_INLINE char *find_in_two_passes_inline(char *p) {
    if (next_delim_ == nullptr || next_delim_ < p)
      next_delim_ = kOne || delim_[1] == '\0' ? find_byte_or_end(p, delim_[0]) : find_delim(p);
    const size_t n = static_cast<size_t>(next_delim_ - p);
    if (n <= 64)
      return lanes::find<kShortWords>(p, p + n, esc_);
    // memchr past 64 bytes. The delimiter is kept even when the stop is an
    // escape: each escape's search then ends at the next one, and a token
    // costs its length whatever its escapes.
    const FarFound f = find_escape_far(p, next_delim_, esc_);
    next_delim_ = f.delim;
    return f.stop;
  }
  // The same, for more than three delimiters, and past the first bytes after
  // an escape: out of line, so that the calls with fewer save fewer registers,
  // and given values, so that they keep their scan in registers. known is the delimiter already
  // found, if any, and becomes the scan's (not const) next_delim_.
  struct Found {
    char *stop;  // the first stop
    char *delim; // the first delimiter or terminator, or null if not known
  };
  STRESEP_NOINLINE static Found
  find_in_two_passes(char *p, const char *delim, char esc,
                     char *known) { // NOLINT(readability-non-const-parameter)
    LibcSearchScan scan(delim, esc, known);
    char *const stop = scan.find_in_two_passes_inline(p);
    return {stop, scan.next_delim_};
  }

  // The first delimiter or terminator at or after p.
  char *find_delim(char *p) const {
    return kOne ? find_byte_or_end(p, delim_[0]) : p + strcspn(p, delim_);
  }

  // c as byte i of a word, in memory order.
  static uint64_t at(char c, unsigned i) {
    const unsigned shift = std::endian::native == std::endian::little ? 8 * i : 56 - 8 * i;
    return static_cast<uint64_t>(byte_of(c)) << shift;
  }

  const char *delim_;
  char esc_;
  char *next_delim_; // the first delimiter or terminator past the last stop, if known
};

} // namespace
} // namespace stresep_internal

#endif
