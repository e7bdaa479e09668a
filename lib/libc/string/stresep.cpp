// stresep: take the next token off a string, in place, honouring an escape byte.
//
// Results are those of the plain definition: scan byte by byte; an escape is
// removed by moving the rest of the string, through its terminator, one byte
// towards the front, and the byte it exposes is kept without being tested; the
// first untested byte found in delim (or the NUL) ends the token. That
// definition costs a strlen of the whole rest on every call and a move of the
// whole rest on every escape. This one scans only the token, with the C
// library's vectorised strcspn and memchr, compacts the token as it goes, and
// moves the rest of the string once, after the token, only when escapes were
// removed. It touches no byte outside the string from the cursor through its
// terminator, and never writes the terminator.
#include <stresep.h>

#include <stddef.h>
#include <string.h>

namespace {

// The byte that matches esc when read as a plain char, or NUL when none can:
// esc is 0 or lies outside the range of char (so -23 matches 0xE9 only where
// char is signed, and 233 only where it is unsigned).
inline char escape_byte(int esc) {
  const char e = static_cast<char>(esc);
  return static_cast<int>(e) == esc ? e : '\0';
}

// The first escape in [from, stop], or null. The stop itself is looked at
// because a byte that is both an escape and a delimiter is an escape.
inline char *find_escape(char *from, char *stop, char e) {
  return static_cast<char *>(memchr(from, e, static_cast<size_t>(stop - from) + 1));
}

// Ends the token at stop, a delimiter or the terminator, and moves the cursor.
inline char *end_token(char **stringp, char *tok, char *stop) {
  if (*stop == '\0') {
    *stringp = nullptr;
  } else {
    *stop = '\0';
    *stringp = stop + 1;
  }
  return tok;
}

// The token holds at least one escape, at esc_at; delim_at is the first byte
// at or after it that is in delim or is the terminator. The token is compacted
// in place: w is where its next byte goes, r the next byte to read in the
// unchanged bytes ahead. r - w is the number of escapes removed so far.
char *unescape(char **stringp, char *tok, char *esc_at, char *delim_at, const char *delim, char e) {
  char *w = esc_at;
  char *r = esc_at;
  for (;;) {
    // r is at an escape: keep the byte after it, whatever it is.
    const char literal = r[1];
    *w++ = literal;
    if (literal == '\0') {
      // A trailing escape: it escaped the terminator, at r + 1.
      memset(w, 0, static_cast<size_t>(r + 1 - w));
      *stringp = nullptr;
      return tok;
    }
    r += 2;
    if (delim_at < r) // the literal byte was that delimiter
      delim_at = r + strcspn(r, delim);
    char *next_esc = find_escape(r, delim_at, e);
    char *stop = next_esc != nullptr ? next_esc : delim_at;
    const size_t n = static_cast<size_t>(stop - r);
    memmove(w, r, n);
    w += n;
    r = stop;
    if (next_esc != nullptr)
      continue;

    const size_t removed = static_cast<size_t>(r - w);
    if (*r == '\0') {
      memset(w, 0, removed);
      *stringp = nullptr;
      return tok;
    }
    // r is the delimiter. Its place moves to w; the rest follows it, and the
    // bytes it leaves behind, just in front of the terminator, become NUL.
    *w = '\0';
    const size_t rest = strlen(r + 1);
    memmove(w + 1, r + 1, rest);
    memset(w + 1 + rest, 0, removed);
    *stringp = w + 1;
    return tok;
  }
}

} // namespace

extern "C" char *_stresep(char **stringp, const char *delim, int esc) noexcept {
  char *const tok = *stringp;
  if (tok == nullptr)
    return nullptr;

  char *const stop = tok + strcspn(tok, delim);
  const char e = escape_byte(esc);
  if (e != '\0') {
    char *esc_at = find_escape(tok, stop, e);
    if (esc_at != nullptr)
      return unescape(stringp, tok, esc_at, stop, delim, e);
  }
  return end_token(stringp, tok, stop);
}

extern "C" char *stresep(char **stringp, const char *delim, int esc) noexcept
    __attribute__((weak, alias("_stresep")));
