/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * A C program that calls the routine by one name only, STRESEP_NAME (stresep
 * or _stresep), built once for each name against each library: the name must
 * link on its own and reach the routine. Exits 0 when the tokens, the escapes
 * removed and the cursor are as they should be.
 */
#include <stresep.h>

#include <stdio.h>
#include <string.h>

#define STRING_(x) #x
#define STRING(x) STRING_(x)

int main(void) {
  char line[] = "alpha,be\\,ta,,gamma\\\\";
  const char *want[] = {"alpha", "be,ta", "", "gamma\\"};
  char *cursor = line, *token;
  unsigned n = 0;
  while ((token = STRESEP_NAME(&cursor, ",", '\\')) != NULL) {
    if (n >= 4 || strcmp(token, want[n]) != 0) {
      fprintf(stderr, STRING(STRESEP_NAME) ", token %u: got \"%s\"\n", n, token);
      return 1;
    }
    ++n;
  }
  if (n != 4 || cursor != NULL) {
    fprintf(stderr, STRING(STRESEP_NAME) ": %u tokens, cursor %s\n", n, cursor ? "set" : "NULL");
    return 1;
  }
  puts(STRING(STRESEP_NAME) ": 4 tokens as expected");
  return 0;
}
