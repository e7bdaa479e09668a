// stresep: take the next token off a string, in place, honouring an escape byte.
//
// Results are those of the plain definition: scan byte by byte; an escape is
// removed by moving the rest of the string, through its terminator, one byte
// towards the front, and the byte it exposes is kept without being tested; the
// first untested byte found in delim (or the NUL) ends the token. That
// definition costs a strlen of the whole rest on every call and a move of the
// whole rest on every escape. This one reads only the token: its first bytes
// inline, the rest with the C library's vectorised strchrnul, strcspn and
// memchr. It compacts the token as it goes and moves the rest of the string
// once, after the token, and only when it removed escapes. It touches no byte
// outside the string from the cursor through its terminator, and never writes
// the terminator.
#include <stresep.h>

#include <stddef.h>
#include <string.h>

namespace {

// Bytes looked at one by one before a scan hands over to the C library: its
// routines cost a call and some set-up, and most tokens are short.
constexpr int kInline = 16;

// The byte that matches esc when read as a plain char, or NUL when none can:
// esc is 0 or lies outside the range of char (so -23 matches 0xE9 only where
// char is signed, and 233 only where it is unsigned).
inline char escape_byte(int esc) {
  const char e = static_cast<char>(esc);
  return static_cast<int>(e) == esc ? e : '\0';
}

// A set of at most five stops, compared inline: up to three delimiters, the
// escape and NUL. Unused slots hold NUL, which is a stop anyway.
struct Near {
  char d0, d1, d2, esc;
  unsigned char high; // the highest of them

  bool has(char c) const {
    // Delimiters and escapes are mostly punctuation, below letters and most
    // text: one comparison with the highest stop clears most bytes.
    return static_cast<unsigned char>(c) <= high &&
           (c == d0 || c == d1 || c == d2 || c == esc || c == '\0');
  }
};

// Finds where a scan stops: at a delimiter, the escape or the terminator.
// Most tokens are short, and most delimiter sets small: with at most three
// delimiters, the first bytes are compared inline before the C library's
// vectorised routines take over, which cost a call and some set-up.
class Stops {
public:
  Stops(const char *delim, char esc) : delim_(delim), esc_(esc) {
    const char d0 = delim[0];
    const char d1 = d0 != '\0' ? delim[1] : '\0';
    const char d2 = d1 != '\0' ? delim[2] : '\0';
    near_ = {d0, d1, d2, esc, max(max(d0, d1), max(d2, esc))};
    single_ = d0 != '\0' && d1 == '\0';
    // The inline look pays off where the C library's routine costs most:
    // strcspn for a set, or two calls when there is an escape.
    few_ = (d2 == '\0' || delim[3] == '\0') && !(single_ && esc == '\0');
  }

  // The first stop at or after p.
  char *find(char *p) {
    if (few_)
      for (int i = 0; i < kInline; ++i, ++p)
        if (near_.has(*p))
          return p;
    return find_long(p);
  }

  // Copies the bytes from r up to the first stop to w, which is behind r, and
  // advances both; r is left on the stop.
  void copy_to_stop(char *&w, char *&r) {
    if (few_) {
      const Near near = near_; // a copy, which the stores through w cannot alias
      for (int i = 0; i < kInline; ++i, ++r, ++w) {
        if (near.has(*r))
          return;
        *w = *r;
      }
    }
    char *stop = find_long(r);
    const size_t n = static_cast<size_t>(stop - r);
    memmove(w, r, n);
    w += n;
    r = stop;
  }

private:
  static unsigned char max(unsigned char a, unsigned char b) { return a > b ? a : b; }

  // The first delimiter or terminator at or after p.
  char *find_delim(char *p) const {
    return single_ ? strchrnul(p, delim_[0]) : p + strcspn(p, delim_);
  }

  char *find_long(char *p) {
    if (esc_ == '\0')
      return find_delim(p);
    if (delim_[0] == '\0')
      return strchrnul(p, esc_);
    // Two fast passes beat one slower pass over a larger set. The delimiter
    // found is kept from one escape to the next, so a token with many escapes
    // is still scanned once. The escape test includes that delimiter: a byte
    // that is both is an escape.
    if (next_delim_ == nullptr || next_delim_ < p)
      next_delim_ = find_delim(p);
    void *e = memchr(p, esc_, static_cast<size_t>(next_delim_ - p) + 1);
    return e != nullptr ? static_cast<char *>(e) : next_delim_;
  }

  const char *delim_;
  char esc_;
  Near near_;
  bool single_; // delim is one byte
  bool few_;    // near_ holds all of delim, and the inline look is worth it
  char *next_delim_ = nullptr;
};

// Sets the bytes from p up to end to NUL: one per escape removed.
inline void clear(char *p, char *end) {
  memset(p, 0, static_cast<size_t>(end - p));
}

// Moves the rest of the string, from src up to its terminator, to dst in front
// of it, and sets the bytes it leaves behind to NUL. The terminator itself is
// not written.
void move_rest(char *dst, char *src) {
  const size_t n = strlen(src);
  memmove(dst, src, n);
  clear(dst + n, src + n);
}

// The token holds an escape at r, and its bytes before r are in place. The
// token is compacted in place from there: w is where its next byte goes, r the
// next byte to read among the unchanged bytes ahead.
__attribute__((noinline)) char *unescape(char **stringp, char *tok, char *r, Stops &stops,
                                         char esc) {
  char *w = r;
  for (;;) {
    // r is at an escape: keep the byte after it, whatever it is.
    const char literal = r[1];
    *w++ = literal;
    if (literal == '\0') {
      // A trailing escape, of the terminator at r + 1.
      clear(w, r + 1);
      *stringp = nullptr;
      return tok;
    }
    r += 2;
    stops.copy_to_stop(w, r);
    if (*r == esc)
      continue;
    if (*r == '\0') {
      clear(w, r);
      *stringp = nullptr;
    } else {
      // The delimiter's place moves to w, and the rest of the string with it.
      *w = '\0';
      move_rest(w + 1, r + 1);
      *stringp = w + 1;
    }
    return tok;
  }
}

} // namespace

extern "C" char *_stresep(char **stringp, const char *delim, int esc) noexcept {
  char *const tok = *stringp;
  if (tok == nullptr)
    return nullptr;

  const char e = escape_byte(esc);
  Stops stops(delim, e);
  char *const stop = stops.find(tok);
  if (*stop == '\0') {
    *stringp = nullptr;
  } else if (*stop == e) {
    return unescape(stringp, tok, stop, stops, e);
  } else {
    *stop = '\0';
    *stringp = stop + 1;
  }
  return tok;
}

extern "C" char *stresep(char **stringp, const char *delim, int esc) noexcept
    __attribute__((weak, alias("_stresep")));
