// SPDX-License-Identifier: BSD-2-Clause
// The routine, written once over a scan (scan/): it splits, removes escapes
// and moves the rest of the string; the scan finds where a token stops.
//
// Results are those of the plain definition: scan byte by byte; an escape is
// removed by moving the rest of the string, through its terminator, one byte
// towards the front, and the byte it exposes is kept without being tested; the
// first untested byte found in delim (or the NUL) ends the token. That
// definition costs a strlen of the whole rest on every call and a move of the
// whole rest on every escape. This one reads only the token, compacts it as
// it goes and moves the rest of the string once, after the token, and only
// when it removed escapes. It touches no byte outside the string from the
// cursor through its terminator, and never writes the terminator.
//
// A scan, Scan<kOne> (kOne: delim is one byte), has
//   Scan(const char *delim, char esc, Ahead ahead)
//                                      esc is NUL for none; ahead is what
//                                      ahead() gave for the same token, or {}
//   kEscapeApart                       whether a call with an escape set goes
//                                      to a function of its own (fewer
//                                      registers saved on a call without)
//   static bool unescapes(const char *tok, const char *r, const char *delim,
//                         Ahead ahead) and
//   static char *unescape(char **stringp, char *tok, char *r, const char *delim)
//                    (optional)        whether the scan removes the escapes
//                                      itself, and the function that does, as
//                                      unescape() below
//   kEndRare (optional)                whether the terminator is the rarer
//                                      stop, whose return is laid out apart
//   Ahead ahead()                      what the scan found (past its last
//                                      stop, or of delim) that the rest of the
//                                      token's work can use
//   char *find(char *p)                the first stop at or after p: a byte
//                                      of delim, the escape or the terminator
//   void copy_to_stop(char *&w, char *&r)
//                                      the same from r, with esc set, copying
//                                      the bytes before the stop to w, which
//                                      is behind r; it may remove escapes on
//                                      the way, as unescape() does
#ifndef STRESEP_CORE_HPP
#define STRESEP_CORE_HPP

#include "scan/shared.hpp"
#include "stresep_extensions.hpp"

#include <stddef.h>
#include <string.h>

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

// Whether Scan removes a token's escapes itself, where its unescapes() says
// so, with its unescape(), in place of the loop below: unescape() then only
// jumps there, and the call to it, which the calls without an escape lay out
// their registers around, stays as it is.
template <class Scan>
constexpr bool own_unescape = requires(const char *p, typename Scan::Ahead a) {
  Scan::unescapes(p, p, p, a);
};

// The token holds an escape at r, and its bytes before r are in place. The
// token is compacted in place from there: w is where its next byte goes, r the
// next byte to read among the unchanged bytes ahead. `ahead` is what the scan
// that found the escape knew of the bytes past it.
template <class Scan>
STRESEP_NOINLINE char *unescape_with_scan(char **stringp, char *tok, char *r, const char *delim,
                                          typename Scan::Ahead ahead) {
  const char esc = *r;
  Scan scan(delim, esc, ahead);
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
    scan.copy_to_stop(w, r);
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

// The same, where the scan's own unescape() may take it. Apart from the loop,
// whose registers would otherwise be saved before the test.
template <class Scan>
STRESEP_NOINLINE char *unescape(char **stringp, char *tok, char *r, const char *delim,
                                typename Scan::Ahead ahead) {
  if constexpr (own_unescape<Scan>)
    if (Scan::unescapes(tok, r, delim, ahead))
      return Scan::unescape(stringp, tok, r, delim);
  return unescape_with_scan<Scan>(stringp, tok, r, delim, ahead);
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
    return unescape<Scan>(stringp, tok, stop, delim, scan.ahead());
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
