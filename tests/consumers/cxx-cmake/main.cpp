// SPDX-License-Identifier: BSD-2-Clause
// Builds against an installed stresep through find_package, as C++.
#include <stresep.hpp>

#include <cstdio>
#include <string>
#include <vector>

// The C declarations say that the routine throws nothing.
static_assert(noexcept(stresep(nullptr, "", 0)));
static_assert(noexcept(_stresep(nullptr, "", 0)));

int main() {
  char line[] = "key=va\\=lue==end";
  std::vector<std::string> tokens;
  for (char *token : stresep_tokens(line, "=", '\\'))
    tokens.emplace_back(token);
  if (tokens != std::vector<std::string>{"key", "va=lue", "", "end"}) {
    std::fprintf(stderr, "unexpected tokens\n");
    return 1;
  }
  std::printf("C++ consumer through find_package (__cplusplus %ld): 4 tokens as expected\n",
              static_cast<long>(__cplusplus));
  return 0;
}
