/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * Builds against an installed stresep as a C program (through pkg-config, or
 * find_package in a C-only CMake project). Kept to C89, and valid C++98 too,
 * so that the header is checked from the oldest C and C++ it supports.
 */
#include <stresep.h>

#include <stdio.h>
#include <string.h>

#define STRING_(x) #x
#define STRING(x) STRING_(x)
#if defined(__cplusplus)
#define STANDARD "C++, __cplusplus " STRING(__cplusplus)
#elif defined(__STDC_VERSION__)
#define STANDARD "C, __STDC_VERSION__ " STRING(__STDC_VERSION__)
#else
#define STANDARD "C89"
#endif

int main(void) {
  char line[] = "alpha,be\\,ta,,gamma\\\\";
  const char *want[] = {"alpha", "be,ta", "", "gamma\\"};
  char *cursor = line, *token;
  unsigned n = 0;
  while ((token = stresep(&cursor, ",", '\\')) != NULL) {
    if (n >= 4 || strcmp(token, want[n]) != 0) {
      fprintf(stderr, "token %u: got \"%s\"\n", n, token);
      return 1;
    }
    ++n;
  }
  if (n != 4 || cursor != NULL)
    return 1;
  puts("C consumer (" STANDARD "): 4 tokens as expected");
  return 0;
}
