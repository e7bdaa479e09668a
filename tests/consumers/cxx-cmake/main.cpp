// SPDX-License-Identifier: BSD-2-Clause
// Builds against an installed stresep through find_package, as C++.
#include <stresep.hpp>

#include <cstdio>
#include <string>
#include <vector>

int main() {
  char line[] = "key=va\\=lue==end";
  std::vector<std::string> tokens;
  for (char *token : stresep_tokens(line, "=", '\\'))
    tokens.emplace_back(token);
  if (tokens != std::vector<std::string>{"key", "va=lue", "", "end"}) {
    std::fprintf(stderr, "unexpected tokens\n");
    return 1;
  }
  std::puts("C++ consumer through find_package: 4 tokens as expected");
  return 0;
}
