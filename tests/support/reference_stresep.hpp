// SPDX-License-Identifier: BSD-2-Clause
// The splitting routine's plain definition, kept as the model that the
// library's routine must agree with byte for byte. It is deliberately naive:
// a strlen of the whole rest on every call, a memmove of the whole rest for
// every escape, and each byte compared with the delimiters one by one.
#ifndef STRESEP_TESTS_REFERENCE_STRESEP_HPP
#define STRESEP_TESTS_REFERENCE_STRESEP_HPP

#include <cstddef>
#include <cstring>

// PlainChar stands for plain char: each byte is read as one and widened to int,
// so that the model of the other signedness can be checked on any host.
template <class PlainChar = char>
char *reference_stresep_as(char **stringp, const char *delim, int esc) noexcept {
  char *s = *stringp;
  if (s == nullptr)
    return nullptr;
  std::size_t l = std::strlen(s) + 1; // bytes from s through the terminator
  char *const tok = s;
  for (;;) {
    int c = static_cast<PlainChar>(*s++); // plain char, widened to int
    --l;
    while (esc != 0 && c == esc) {
      std::memmove(s - 1, s, l); // drop the escape; s - 1 now holds a literal
      c = static_cast<PlainChar>(*s++);
      --l;
    }
    const char *spanp = delim;
    int sc;
    do {
      if ((sc = static_cast<PlainChar>(*spanp++)) == c) {
        if (c == 0) {
          *stringp = nullptr;
        } else {
          s[-1] = 0;
          *stringp = s;
        }
        return tok;
      }
    } while (sc != 0);
  }
}

inline char *reference_stresep(char **stringp, const char *delim, int esc) noexcept {
  return reference_stresep_as<char>(stringp, delim, esc);
}

#endif
