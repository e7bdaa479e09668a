/* SPDX-License-Identifier: BSD-2-Clause */
/* Builds against an installed stresep through pkg-config, as a C program. */
#include <stresep.h>

#include <stdio.h>
#include <string.h>

int main(void) {
  char line[] = "alpha,be\\,ta,,gamma\\\\";
  const char *want[] = {"alpha", "be,ta", "", "gamma\\"};
  char *cursor = line, *token;
  size_t n = 0;
  while ((token = stresep(&cursor, ",", '\\')) != NULL) {
    if (n >= 4 || strcmp(token, want[n]) != 0) {
      fprintf(stderr, "token %zu: got \"%s\"\n", n, token);
      return 1;
    }
    ++n;
  }
  if (n != 4)
    return 1;
  puts("C consumer through pkg-config: 4 tokens as expected");
  return 0;
}
