// SPDX-License-Identifier: BSD-2-Clause
// strsep as the C libraries that have it define it: the token runs up to the
// first byte in delim, which becomes NUL, and the cursor moves past it, or
// becomes NULL at the end of the string. For C libraries that lack strsep
// (Windows'), so that the comparison with it still runs there.
#ifndef STRESEP_TESTS_PLAIN_STRSEP_HPP
#define STRESEP_TESTS_PLAIN_STRSEP_HPP

#include <cstring>

inline char *plain_strsep(char **stringp, const char *delim) noexcept {
  char *const token = *stringp;
  if (token == nullptr)
    return nullptr;
  for (char *p = token;; ++p) {
    if (*p == '\0') {
      *stringp = nullptr;
      return token;
    }
    if (std::strchr(delim, *p) != nullptr) {
      *p = '\0';
      *stringp = p + 1;
      return token;
    }
  }
}

#endif
