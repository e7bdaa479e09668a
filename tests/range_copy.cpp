// SPDX-License-Identifier: BSD-2-Clause
// Compiled, not run: a range passed by value to a function that reads its
// first token. Copying it would share the cursor, and the loop after the call
// would see only what the function left; so the copy must not compile (built
// with RANGE_COPY), and the move, which hands the range over, must.
#include <stresep.hpp>

#include <string>
#include <utility>

std::string first_token(stresep_tokens tokens) {
  for (char *token : tokens)
    return token;
  return {};
}

std::size_t count_after_first(char *line) {
  stresep_tokens tokens(line, ",", '\\');
#ifdef RANGE_COPY
  const std::string first = first_token(tokens);
#else
  const std::string first = first_token(std::move(tokens));
#endif
  std::size_t n = first.size();
  for (char *token : tokens)
    n += std::char_traits<char>::length(token);
  return n;
}
