// SPDX-License-Identifier: BSD-2-Clause
// Compiled, not run: the buffer of a range must outlive it. A std::string
// that lives on is split in place; a temporary one must not compile (built
// with TEMPORARY_STRING), and with clang, the pointer into a temporary is
// warned of (built with TEMPORARY_DATA, and -Werror=dangling-gsl).
#include <stresep.hpp>

#include <string>

std::string make() {
  return "a,b\\,c";
}

std::size_t count([[maybe_unused]] std::string &kept) {
  std::size_t n = 0;
#if defined(TEMPORARY_STRING)
  for (char *token : stresep_tokens(make(), ",", '\\'))
#elif defined(TEMPORARY_DATA)
  for (char *token : stresep_tokens(make().data(), ",", '\\'))
#else
  for (char *token : stresep_tokens(kept, ",", '\\'))
#endif
    n += std::char_traits<char>::length(token);
  return n;
}
