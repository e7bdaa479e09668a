// SPDX-License-Identifier: BSD-2-Clause
// The removal of a token's escapes, written once over any scan: from the
// first escape on, each escaped byte is kept, the scan finds the next stop,
// and the segment between them moves to the front, closing the gaps the
// escapes leave; at the last stop, the last segment moves with the rest of
// the string (move_rest.hpp). Each byte is read by the scan once and moved
// once, whatever the token's escapes.
#ifndef STRESEP_UNESCAPE_HPP
#define STRESEP_UNESCAPE_HPP

#include "move_rest.hpp"
#include "stresep_extensions.hpp"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace stresep_internal {
namespace {

// Copies the n bytes at src to dst, in front of it. Up to 16 bytes inline:
// from 8 on as two words that overlap (each load before the stores, which
// may reach its bytes), reading only the n, and so from 4 on; fewer a byte at
// a time. A call of memmove costs more than such a copy, and the segments
// between escapes are most often short.
inline void copy_down(char *dst, const char *src, size_t n) {
  if (n > 16) {
    memmove(dst, src, n);
  } else if (n >= 8) {
    uint64_t a;
    uint64_t b;
    memcpy(&a, src, 8);
    memcpy(&b, src + n - 8, 8);
    memcpy(dst, &a, 8);
    memcpy(dst + n - 8, &b, 8);
  } else if (n >= 4) {
    uint32_t a;
    uint32_t b;
    memcpy(&a, src, 4);
    memcpy(&b, src + n - 4, 4);
    memcpy(dst, &a, 4);
    memcpy(dst + n - 4, &b, 4);
  } else {
    for (size_t i = 0; i < n; ++i)
      dst[i] = src[i];
  }
}

// The token holds an escape at r, and its bytes before r are in place. known
// is what the scan that found it knew of the bytes past it (Scan::known()).
// The rest of the string is measured first, once: its move needs its length,
// and the scan then searches bytes known to lie in the string, with no call
// to the C library where it has a search of its own for them.
template <class Scan>
STRESEP_NOINLINE char *unescape(char **stringp, char *tok, char *r, const char *delim,
                                char *known) { // NOLINT(readability-non-const-parameter)
  char *const end = r + 1 + strlen(r + 1);
  STRESEP_ASSUME(end != nullptr); // (which spares the scan its search without end)
  const char esc = *r;
  Scan scan(delim, esc, known);
  char *w = r; // where the token's next byte goes
  char *stop;
  for (;;) {
    // r is at an escape: keep the byte after it, whatever it is.
    const char literal = r[1];
    *w++ = literal;
    if (literal == '\0') {
      // A trailing escape, of the terminator: the token ends there.
      r = end;
      stop = end;
      break;
    }
    r += 2;
    stop = scan.find(r, end);
    if (*stop != esc)
      break;
    const size_t n = static_cast<size_t>(stop - r);
    copy_down(w, r, n);
    w += n;
    r = stop;
  }
  return end_token(stringp, tok, w, r, stop, end);
}

} // namespace
} // namespace stresep_internal

#endif
