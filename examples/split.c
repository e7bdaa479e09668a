/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * split - prints the tokens of a line, one per line in brackets, as stresep()
 * splits it: at the bytes of DELIMS (default ","), with ESC (default "\",
 * "" for none) making the byte after it literal.
 *
 *   $ split 'Ada,London\, UK,42'
 *   [Ada]
 *   [London, UK]
 *   [42]
 */
#include <stdio.h>
#include <stresep.h>

int main(int argc, char **argv) {
  char *cursor, *token;
  const char *delims = argc > 2 ? argv[2] : ",";
  int esc = argc > 3 ? argv[3][0] : '\\'; /* a plain char, as stresep() takes it */

  if (argc < 2 || argc > 4) {
    fputs("usage: split LINE [DELIMS [ESC]]\n", stderr);
    return 2;
  }
  cursor = argv[1]; /* the arguments are the program's own to edit */
  while ((token = stresep(&cursor, delims, esc)) != NULL)
    printf("[%s]\n", token);
  return 0;
}
