/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * A program that defines its own stresep and links the static library: the
 * link must succeed, stresep must be this program's, and _stresep must still
 * reach the library's routine. Exits 0 when all holds.
 */
#include <stresep.h>

#include <stdio.h>
#include <string.h>

static int own_calls;

char *stresep(char **stringp, const char *delim, int esc) {
  (void)delim;
  (void)esc;
  ++own_calls;
  return *stringp;
}

int main(void) {
  char line[] = "a\\,b,c";
  char *cursor = line;

  if (stresep(&cursor, ",", '\\') != line || cursor != line || own_calls != 1) {
    fputs("stresep is not the program's own\n", stderr);
    return 1;
  }
  char *token = _stresep(&cursor, ",", '\\');
  if (token != line || strcmp(token, "a,b") != 0 || cursor != line + 4 || own_calls != 1) {
    fputs("_stresep is not the library's routine\n", stderr);
    return 1;
  }
  puts("weak alias: own stresep taken, _stresep reaches the library");
  return 0;
}
