// SPDX-License-Identifier: BSD-2-Clause
// The routine, written once over a scan (scan/): it splits, removes escapes
// and moves the rest of the string; the scan finds where a token stops.
//
// Results are those of the plain definition: scan byte by byte; an escape is
// removed by moving the rest of the string, through its terminator, one byte
// towards the front, and the byte it exposes is kept without being tested; the
// first untested byte found in delim (or the NUL) ends the token. That
// definition costs a strlen of the whole rest on every call and a move of the
// whole rest on every escape. This one reads only the token where it holds
// no escape; past its first escape, it moves each segment between escapes
// once, and the last with the rest of the string in one move, measured past
// the token (unescape.hpp). It touches no byte outside the string from the
// cursor through its terminator, and never writes the terminator.
//
// A scan, Scan<kOne> (kOne: delim is one byte), has
//   Scan(const char *delim, char esc, char *known)
//                         esc is NUL for none; known is what known() gave for
//                         the same token, or null
//   char *find(char *p)   the first stop at or after p: a byte of delim, the
//                         escape or the terminator
//   char *find_far(char *p) (optional)
//                         the same, past a token's first bytes
//   char *known()         the first delimiter or terminator past the last
//                         stop, where the scan found it, or null
//   kEscapeApart          whether a call with an escape set goes to a
//                         function of its own (fewer registers saved on a
//                         call without)
//   kEndRare (optional)   whether the terminator is the rarer stop, whose
//                         return is laid out apart
#ifndef STRESEP_CORE_HPP
#define STRESEP_CORE_HPP

#include "stresep_extensions.hpp"
#include "unescape.hpp"

#include <limits.h>
#include <stddef.h>
#include <string.h>

// The words and lanes that the scans and the moves take bytes in hold 8 bits
// a byte.
static_assert(CHAR_BIT == 8, "bytes of 8 bits");

namespace stresep_internal {
namespace {

// The byte that matches esc when read as a plain char, or NUL when none can:
// esc is 0 or lies outside the range of char (so -23 matches 0xE9 only where
// char is signed, and 233 only where it is unsigned). PlainChar stands for
// plain char, so that tests can check the other signedness's rule.
template <class PlainChar = char>
constexpr char escape_byte(int esc) {
  return static_cast<int>(static_cast<PlainChar>(esc)) == esc ? static_cast<char>(esc) : '\0';
}

// Whether Scan has kEndRare set: its stop is most often a delimiter, and the
// return past one is laid out straight.
template <class Scan>
constexpr bool end_rare = requires {
  requires Scan::kEndRare;
};

// The routine for one kind of delim. kEscape: e may be set; without, the call
// is strsep's, and is inlined into _stresep whole.
template <class Scan, bool kEscape>
char *split(char **stringp, char *tok, const char *delim, char e) {
  Scan scan(delim, kEscape ? e : '\0', {});
  char *const stop = scan.find(tok);
  const bool at_end = *stop == '\0';
  if (end_rare<Scan> ? STRESEP_RARELY(at_end) : at_end) {
    *stringp = nullptr;
  } else if (kEscape && *stop == e) [[unlikely]] {
    return unescape<Scan>(stringp, tok, stop, delim, scan.known());
  } else {
    *stop = '\0';
    *stringp = stop + 1;
  }
  return tok;
}

// With an escape set, where the scan's kEscapeApart says so: a function of its
// own, entered by a jump, so that a call without one saves only the registers
// that it needs.
template <class Scan>
STRESEP_NOINLINE char *split_escaped(char **stringp, char *tok, const char *delim, char e) {
  STRESEP_ASSUME(e != '\0'); // (which spares the scan its test of no escape)
  return split<Scan, true>(stringp, tok, delim, e);
}
// Whether delim is one byte, the commonest case, which the scans handle with
// fewer stops and less set-up.
inline bool one_delimiter(const char *delim) {
  if (delim[0] == '\0') [[unlikely]]
    return false;
  return delim[1] == '\0';
}

// _stresep, over the scan Scan.
template <template <bool> class Scan, class PlainChar = char>
char *next_token(char **stringp, const char *delim, int esc) {
  char *const tok = *stringp;
  if (tok == nullptr)
    return nullptr;

  const char e = escape_byte<PlainChar>(esc);
  if constexpr (!Scan<true>::kEscapeApart) {
    // One function for both kinds of call, which test the escape as they go.
    if (delim[0] != '\0' && delim[1] == '\0')
      return split<Scan<true>, true>(stringp, tok, delim, e);
    return split<Scan<false>, true>(stringp, tok, delim, e);
  } else {
    // No escape first, strsep's call.
    if (e == '\0') {
      if (one_delimiter(delim)) [[likely]]
        return split<Scan<true>, false>(stringp, tok, delim, e);
      return split<Scan<false>, false>(stringp, tok, delim, e);
    }
    if (one_delimiter(delim)) [[likely]]
      return split_escaped<Scan<true>>(stringp, tok, delim, e);
    return split_escaped<Scan<false>>(stringp, tok, delim, e);
  }
}

} // namespace
} // namespace stresep_internal

#endif
