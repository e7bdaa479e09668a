// SPDX-License-Identifier: BSD-2-Clause
// The cost driver for a C library that has no C++ library beside it (musl):
// splits an input that `stresep_cost dump` wrote, with nothing but the C
// library, so that each instruction counted is the routine's or that C
// library's. Run it once with the routine `none`, which only reads the input,
// and subtract that count from the routine's.
//
//   stresep_file_cost ROUTINE FILE
//     ROUTINE  none | stresep | strsep
//
// Prints what stresep_cost does: the tokens split, the tokens the input
// holds, its bytes; exits 1 if the first two differ, 2 on a usage error.
#include <stresep.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

constexpr size_t kTokensPerLine = 16;

char *libc_strsep(char **s, const char *delim, int) {
  return strsep(s, delim);
}

} // namespace

int main(int argc, char **argv) {
  char *(*split)(char **, const char *, int) = nullptr;
  if (argc == 3 && strcmp(argv[1], "stresep") == 0)
    split = _stresep;
  else if (argc == 3 && strcmp(argv[1], "strsep") == 0)
    split = libc_strsep;
  else if (argc != 3 || strcmp(argv[1], "none") != 0) {
    fputs("usage: stresep_file_cost none|stresep|strsep FILE\n", stderr);
    return 2;
  }
  FILE *f = fopen(argv[2], "rb");
  if (f == nullptr) {
    perror(argv[2]);
    return 2;
  }
  size_t size = 0, cap = 1 << 16;
  char *buf = static_cast<char *>(malloc(cap));
  for (size_t n; buf != nullptr && (n = fread(buf + size, 1, cap - size, f)) > 0;)
    if ((size += n) == cap)
      buf = static_cast<char *>(realloc(buf, cap *= 2));
  fclose(f);
  // delim, its NUL, the escape, then at least one line with its terminator.
  const size_t head = buf != nullptr ? strnlen(buf, size) + 2 : 0;
  if (buf == nullptr || head >= size || buf[size - 1] != '\0') {
    fprintf(stderr, "%s: not an input written by stresep_cost dump\n", argv[2]);
    return 2;
  }
  const char *const delim = buf;
  const int esc = static_cast<unsigned char>(buf[head - 1]);
  const size_t line = strlen(buf + head);
  const size_t lines = (size - head) / (line + 1);

  size_t tokens = 0;
  if (split != nullptr)
    for (size_t at = head; at < size; at += line + 1) {
      char *cursor = buf + at;
      while (split(&cursor, delim, esc) != nullptr)
        ++tokens;
    }
  else
    tokens = lines * kTokensPerLine;
  printf("%zu %zu %zu\n", tokens, lines * kTokensPerLine, lines * line);
  return tokens == lines * kTokensPerLine ? 0 : 1;
}
