// SPDX-License-Identifier: BSD-2-Clause
// The compact routine, for builds that optimise for size (-Os, -Oz): one loop
// over the token, a byte at a time, in plain ISO C++. It reads the token once
// and compacts it as it goes, removing the escapes while it copies; only when
// it removed some does it move the rest of the string, once, after the token,
// and set the bytes left behind in front of the terminator to NUL. It calls
// nothing, and it reads and writes no byte outside the string from the cursor
// through its terminator, which it never writes.
//
// Each byte is read as a plain char widened to int and compared with esc as a
// whole int, as the plain definition does; PlainChar stands for plain char, so
// that tests can check the other signedness's rule.
#ifndef STRESEP_SCAN_COMPACT_HPP
#define STRESEP_SCAN_COMPACT_HPP

namespace stresep_internal {
namespace {

// A byte as the plain definition reads it: a plain char, widened to int.
template <class PlainChar>
constexpr int widened(char b) {
  return static_cast<PlainChar>(b); // NOLINT(bugprone-signed-char-misuse): the contract's widening
}

template <class PlainChar = char>
char *compact_token(char **stringp, const char *delim, int esc) {
  char *const tok = *stringp;
  if (tok == nullptr)
    return nullptr;
  char *w = tok; // where the token's next byte goes
  char *r = tok; // the next byte to read
  int c;
  for (;;) {
    c = widened<PlainChar>(*r++);
    if (c == esc && c != 0) {
      // Keep the byte after the escape untested; an escape of the terminator
      // ends the token there.
      c = widened<PlainChar>(*r++);
      if (c == 0)
        break;
    } else {
      // delim's own NUL matches the terminator.
      const char *d = delim;
      do {
        if (widened<PlainChar>(*d) == c)
          goto stop;
      } while (*d++ != '\0');
    }
    *w++ = static_cast<char>(c);
  }
stop:
  // r is past the stop. The string's bytes from r on move to w, behind it:
  // past a delimiter, one byte after the NUL that takes its place; at the end,
  // none, but the bytes up to the terminator are cleared.
  char *next = nullptr;
  if (c != 0) {
    *w++ = '\0';
    next = w;
  } else {
    --r;
  }
  // Once r reaches the terminator it stays there, and the bytes up to it are
  // cleared in the same loop.
  while (w != r) {
    const char b = *r;
    if (b != '\0')
      ++r;
    *w++ = b;
  }
  *stringp = next;
  return tok;
}

} // namespace
} // namespace stresep_internal

#endif
