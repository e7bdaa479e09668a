// SPDX-License-Identifier: BSD-2-Clause
// The removal of a token's escapes, written once over any scan: from the
// first escape on, each escaped byte is kept, the scan finds the next stop,
// and the segment between them moves to the front, closing the gaps the
// escapes leave; at the last stop, the last segment moves with the rest of
// the string (move_rest.hpp). Each byte is read by the scan once and moved
// once, whatever the token's escapes. Where the scan asks for it, the first
// bytes past each escape are compacted a byte at a time first: a short token
// ends among them for less than the scan's set-up costs; a scan that reads a
// byte at a time has the whole token compacted so.
#ifndef STRESEP_UNESCAPE_HPP
#define STRESEP_UNESCAPE_HPP

#include "move_rest.hpp"
#include "scan/shared.hpp"
#include "stresep_extensions.hpp"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace stresep_internal {
namespace {

// Copies a segment between escapes to dst, in front of it: most are short,
// and copied inline.
inline void copy_down(char *dst, const char *src, size_t n) {
  if (n > 16)
    memmove(dst, src, n);
  else
    copy_short(dst, src, n);
}

// Whether Scan is the scan for one delimiter (Scan<true>).
template <class Scan>
struct one_delimiter_scan;
template <template <bool, auto...> class Scan, bool kOne, auto... kMore>
struct one_delimiter_scan<Scan<kOne, kMore...>> {
  static constexpr bool value = kOne;
};

// The bytes past each escape that unescape compacts one at a time, comparing
// each with the stops, before it hands the token to the scan:
// Scan::kNearEscape, or none. A short token ends among them for less than the
// scan's set-up and its calls cost. SIZE_MAX: the whole token, for a scan
// that reads a byte at a time as well.
template <class Scan>
constexpr size_t near_escape = [] {
  if constexpr (requires { Scan::kNearEscape; })
    return size_t{Scan::kNearEscape};
  else
    return size_t{0};
}();

// The scan's search past a token's first bytes: find_far, where the scan
// has one (its find tests a token's first bytes inline, which the escape's
// own step has done), or find.
template <class Scan>
STRESEP_ALWAYS_INLINE inline char *find_far(Scan &scan, char *p) {
  if constexpr (requires { scan.find_far(p); })
    return scan.find_far(p);
  else
    return scan.find(p);
}

// The rest of unescape, past the bytes it tests inline: the token's bytes
// before r are in place up to w, and r is at a byte not yet tested. Each
// segment up to the next escape moves as the scan finds it; at the token's
// stop, the rest of the string is measured past it, and the last segment moves
// with it.
template <class Scan>
STRESEP_ALWAYS_INLINE inline char *
unescape_rest(char **stringp, char *tok, char *w, char *r, const char *delim, char esc,
              char *known) { // NOLINT(readability-non-const-parameter)
  Scan scan(delim, esc, known);
  for (;;) {
    // An escape right after a literal, as in a run of doubled escapes, is
    // the next stop without a search.
    char *const stop = *r == esc ? r : find_far(scan, r);
    if (*stop != esc)
      return end_long_token(stringp, tok, w, r, stop);
    const size_t n = static_cast<size_t>(stop - r);
    copy_down(w, r, n);
    w += n;
    r = stop;
    // r is at an escape: keep the byte after it, whatever it is.
    const char literal = r[1];
    if (literal == '\0') // a trailing escape, of the terminator: the token ends there
      return end_long_token(stringp, tok, w, r + 1, r + 1);
    *w++ = literal;
    r += 2;
  }
}

// The same, where a short token ends with no call (kByteRest): out of line,
// entered by a jump where the compiler makes tail calls, so that the short
// token's path keeps what it needs in the registers a call may change.
template <class Scan>
STRESEP_NOINLINE char *unescape_rest_apart(char **stringp, char *tok, char *w, char *r,
                                           const char *delim, char esc, char *known) {
  return unescape_rest<Scan>(stringp, tok, w, r, delim, esc, known);
}
template <class Scan>
STRESEP_ALWAYS_INLINE inline char *unescape_on(char **stringp, char *tok, char *w, char *r,
                                               const char *delim, char esc, char *known) {
  if constexpr (kByteRest != 0)
    return unescape_rest_apart<Scan>(stringp, tok, w, r, delim, esc, known);
  else
    return unescape_rest<Scan>(stringp, tok, w, r, delim, esc, known);
}

// Compacts a token from r, just past an escape's literal, to w, behind r,
// a byte at a time, removing its escapes, up to its end (ends), or up to the
// kLowBytes-th byte at or below the highest stop that is none (not ends): a
// table of the stops then pays for its set-up. Gives w and r there (values:
// references to the caller's would need a clean-up in an unoptimised build
// with exceptions). Through one pointer: a byte above the highest stop costs a
// load with update, a compare, a branch and a store at r + gap.
constexpr unsigned kLowBytes = 16;
struct Compacted {
  char *w;
  char *r;
  bool ends;
};
template <bool kOne>
STRESEP_ALWAYS_INLINE inline Compacted compact_near(const char *w, char *r, unsigned ue,
                                                    unsigned u0, unsigned u1, unsigned u2,
                                                    unsigned high) {
  ptrdiff_t gap = w - r;
  for (unsigned low = 0;;) {
    unsigned b = byte_of(*r);
    while (b > high) {
      r[gap] = static_cast<char>(b);
      b = byte_of(*++r);
    }
    if (b == ue || b == u0 || b == 0 || (!kOne && (b == u1 || b == u2))) {
      if (b == ue) {
        if (r[1] != '\0') {
          // An escape: keep the byte after it.
          r[gap] = r[1];
          r += 2;
          --gap;
          continue;
        }
        // A trailing escape, of the terminator, where the token ends.
        return {r + gap, r + 1, true};
      }
      return {r + gap, r, true};
    }
    if (++low == kLowBytes)
      return {r + gap, r, false};
    r[gap] = static_cast<char>(b);
    ++r;
  }
}

// The same for a scan whose own search pays soon: at most kNear bytes past
// each escape, each compared with the stops (not ends: the token is handed
// over at r, untested).
template <bool kOne, size_t kNear>
STRESEP_ALWAYS_INLINE inline Compacted compact_bounded(char *w, char *r, unsigned ue, unsigned u0,
                                                       unsigned u1, unsigned u2, unsigned high) {
  const auto is_stop = [&](unsigned c) {
    return c == ue || c == 0 || c == u0 || (!kOne && (c == u1 || c == u2));
  };
  for (;;) {
    // The bytes up to the next stop, kNear at most.
    size_t i = 0;
    char c = '\0';
    STRESEP_UNROLL(16)
    for (; i < kNear; ++i) {
      c = r[i];
      if (byte_of(c) <= high && is_stop(byte_of(c)))
        break;
      w[i] = c;
    }
    if (i == kNear)
      return {w + kNear, r + kNear, false};
    w += i;
    r += i;
    if (byte_of(c) != ue)
      return {w, r, true};
    // r is at an escape: keep the byte after it, whatever it is.
    const char literal = r[1];
    *w++ = literal;
    if (literal == '\0') // a trailing escape, of the terminator
      return {w, r + 1, true};
    r += 2;
  }
}

// The inline step of a scan: the whole token (SIZE_MAX) or kNear bytes past
// each escape.
template <bool kOne, size_t kNear>
STRESEP_ALWAYS_INLINE inline Compacted compact(char *w, char *r, unsigned ue, unsigned u0,
                                               unsigned u1, unsigned u2, unsigned high) {
  if constexpr (kNear == SIZE_MAX)
    return compact_near<kOne>(w, r, ue, u0, u1, u2, high);
  else
    return compact_bounded<kOne, kNear>(w, r, ue, u0, u1, u2, high);
}

// The token holds an escape at r, and its bytes before r are in place. known
// is what the scan that found it knew of the bytes past it (Scan::known()).
// Its first bytes past each escape, near_escape<Scan> at most, are compacted
// one at a time, compared with the stops; a token that ends among them ends
// there (end_compacted). Past them, unescape_rest takes the token over.
template <class Scan>
STRESEP_NOINLINE char *unescape(char **stringp, char *tok, char *r, const char *delim,
                                char *known) { // NOLINT(readability-non-const-parameter)
  constexpr bool kOne = one_delimiter_scan<Scan>::value;
  constexpr size_t kNear = near_escape<Scan>;
  if (r[1] == '\0') {
    // A trailing escape, of the terminator: the token ends at r, where the
    // terminator moves.
    *r = '\0';
    *stringp = nullptr;
    return tok;
  }
  const char esc = *r;
  char *w = r; // where the token's next byte goes
  if constexpr (kNear != 0) {
    // The stops: the escape, the terminator and delim's bytes, if it holds
    // no more than three (NUL past its end).
    const unsigned ue = byte_of(esc);
    const unsigned u0 = byte_of(delim[0]);
    const unsigned u1 = !kOne && u0 != 0 ? byte_of(delim[1]) : 0;
    const unsigned u2 = u1 != 0 ? byte_of(delim[2]) : 0;
    if (kOne || u2 == 0 || delim[3] == '\0') {
      // No byte above the highest stop is one: the bulk of most text.
      const unsigned high = max_of(max_of(ue, u0), max_of(u1, u2));
      // r is at an escape: keep the byte after it, whatever it is.
      *w++ = r[1];
      r += 2;
      bool ends;
      {
        // (A block of its own: near's life then spans no call, and an
        // unoptimised build with exceptions needs no clean-up for it.)
        const Compacted near = compact<kOne, kNear>(w, r, ue, u0, u1, u2, high);
        w = near.w;
        r = near.r;
        ends = near.ends;
      }
      if (ends)
        return end_compacted(stringp, tok, w, r);
      return unescape_on<Scan>(stringp, tok, w, r, delim, esc, known);
    }
  }
  // r is at the escape: keep the byte after it.
  *w++ = r[1];
  return unescape_on<Scan>(stringp, tok, w, r + 2, delim, esc, known);
}

} // namespace
} // namespace stresep_internal

#endif
