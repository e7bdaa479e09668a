// SPDX-License-Identifier: BSD-2-Clause
// The text the benchmarks split, shared by the host benchmark and the target
// cost driver so that both measure the same cells.
#ifndef STRESEP_BENCH_SUPPORT_SHAPES_HPP
#define STRESEP_BENCH_SUPPORT_SHAPES_HPP

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace shapes {

// The escape byte of every case that sets one.
constexpr char kEsc = '%';

// The delimiter sets: one byte, three, and sixteen.
inline const char *const kDelimSets[] = {",", ",;:", ",;:|\t !#$&*+/<=>"};

enum class Text {
  letters, // a-z: every byte above the usual delimiters
  prose,   // spaces, digits and punctuation, some below the delimiters
};

inline const char *text_name(Text t) {
  return t == Text::letters ? "letters" : "prose";
}

// A token of `len` bytes of `text` that holds no byte of `delim` and no
// escape, then `escapes` escaped delimiters (`delim[0]`) spread through it.
inline std::string make_token(std::size_t len, Text text, std::size_t escapes,
                              const std::string &delim) {
  static const std::string prose = "the quick brown fox, 42 jumps (over) the lazy dog! ";
  std::string tok(len, 'x');
  for (std::size_t i = 0; i < len; ++i) {
    char c = text == Text::letters ? static_cast<char>('a' + i % 26) : prose[i % prose.size()];
    if (c == kEsc || delim.find(c) != std::string::npos)
      c = '.';
    tok[i] = c;
  }
  escapes = std::min(escapes, len / 2);
  for (std::size_t k = 0; k < escapes; ++k) {
    const std::size_t at = (2 * k + 1) * len / (2 * escapes) & ~std::size_t{1};
    tok[at] = kEsc;
    tok[at + 1] = delim[0];
  }
  return tok;
}

// One long token dense in escapes: `escapes` times an escaped escape and two
// letters, 4 bytes each. No escaped delimiter: each escape's search runs on
// to the next escape, with the token's end still far ahead.
inline std::string make_escape_run(std::size_t escapes) {
  std::string tok;
  tok.reserve(4 * escapes);
  for (std::size_t k = 0; k < escapes; ++k) {
    tok += kEsc;
    tok += kEsc;
    tok += static_cast<char>('a' + k % 26);
    tok += static_cast<char>('a' + (k + 13) % 26);
  }
  return tok;
}

// A line of `tokens` tokens of one length, with delimiters taken in turn from
// the set.
inline std::string make_line(std::size_t tokens, std::size_t len, Text text, std::size_t escapes,
                             const std::string &delim) {
  std::string line;
  for (std::size_t t = 0; t < tokens; ++t) {
    if (t > 0)
      line += delim[t % delim.size()];
    line += make_token(len, text, escapes, delim);
  }
  return line;
}

// Short escaped tokens as a user's loop meets them: lines of kUserTokens
// tokens of `len` letters, each holding one escaped delimiter (escaped) or
// none (the same token, the escape still set), which the loop copies into a
// buffer, splits whole and sums the tokens' lengths of (user_loop).
constexpr std::size_t kUserTokens = 8;
inline const std::size_t kUserLengths[] = {4, 8, 16, 32, 64};

inline std::string make_user_line(std::size_t len, bool escaped, const std::string &delim) {
  return make_line(kUserTokens, len, Text::letters, escaped ? 1 : 0, delim);
}

// Moves the n bytes at p to p + 1, from the back: up to 3 bytes one at a
// time, to an aligned end, then whole aligned words, four a round, each
// stored from the aligned word under it and the one before; the first 3 to 6
// bytes one at a time. Shorter strings a byte at a time. Reads only
// [p, p + n] (the byte at p + n is overwritten anyway). Inline: a call's
// frame would cost the floor more than the routine's move pays.
[[gnu::always_inline]] inline void move_up_one(char *p, std::size_t n) {
  char *e = p + n + 1; // the bytes still to write lie in [p + 1, e)
  if (n < 11) {
    for (; e > p + 1; --e)
      e[-1] = e[-2];
    return;
  }
  for (; reinterpret_cast<std::uintptr_t>(e) % 4 != 0; --e)
    e[-1] = e[-2];
  // The word stored at e - 4 is the bytes at e - 5 to e - 2; each needs the
  // word at e - 8, in the string.
  const std::size_t words = static_cast<std::size_t>(e - p - 4) / 4;
  std::uint32_t hi;
  std::memcpy(&hi, e - 4, sizeof hi);
  const auto step = [&](std::ptrdiff_t at) {
    std::uint32_t lo;
    std::memcpy(&lo, e - at - 8, sizeof lo);
    const std::uint32_t out =
        std::endian::native == std::endian::big ? lo << 24 | hi >> 8 : lo >> 24 | hi << 8;
    std::memcpy(e - at - 4, &out, sizeof out);
    hi = lo;
  };
  for (std::size_t rounds = words / 4; rounds != 0; --rounds) {
    step(0);
    step(4);
    step(8);
    step(12);
    e -= 16;
  }
  if (words % 4 >= 2) {
    step(0);
    step(4);
    e -= 8;
  }
  if (words % 2 != 0) {
    step(0);
    e -= 4;
  }
  // 3 to 6 bytes are left to write, at p + 1 on, the last first.
  const std::ptrdiff_t left = e - p - 1;
  if (left >= 6)
    p[6] = p[5];
  if (left >= 5)
    p[5] = p[4];
  if (left >= 4)
    p[4] = p[3];
  p[3] = p[2];
  p[2] = p[1];
  p[1] = p[0];
}

// The floor's ways of moving the string at p, through its terminator, to
// p + 1: the least of them bounds what an escape's move can cost.
//
// The C library's strlen and memmove.
struct LibcMove {
  void operator()(char *p) const { std::memmove(p + 1, p, std::strlen(p) + 1); }
};
// strlen, then a word at a time (move_up_one): on 32-bit PowerPC the C
// library's memmove toward a destination of another alignment costs twice as
// many instructions a byte.
struct WordMove {
  void operator()(char *p) const { move_up_one(p, std::strlen(p) + 1); }
};
// A byte at a time, two a round, each byte carried to the next: no call,
// which short rests cost less without.
struct ByteMove {
  void operator()(char *p) const {
    char c = *p;
    for (; c != '\0'; p += 2) {
      const char a = p[1];
      p[1] = c;
      if (a == '\0') {
        p[2] = '\0';
        return;
      }
      c = p[2];
      p[2] = a;
    }
    p[1] = '\0';
  }
};

// Copies line, `bytes` bytes with its terminator, into buf, splits it whole
// with split(char **) and adds the tokens' lengths to total; returns the
// number of tokens. kFloor: the least an escaped token of such lines costs.
// line holds the same tokens without their escape, and past each token the
// rest of the line moves by one byte, as an escape requires, with Move: to
// the back, into kUserTokens bytes of room past `bytes` in buf, so that the
// token keeps its terminator. The token's own bytes after the escape, which
// an escape moves too, stay put: the floor is a little low.
template <bool kFloor = false, class Move = LibcMove, class Split>
std::size_t user_loop(const char *line, std::size_t bytes, char *buf, Split split,
                      std::size_t &total) {
  std::memcpy(buf, line, bytes);
  char *cursor = buf;
  std::size_t n = 0;
  while (char *tok = split(&cursor)) {
    if (kFloor && cursor != nullptr) {
      Move{}(cursor);
      ++cursor;
    }
    total += std::strlen(tok);
    ++n;
  }
  return n;
}

} // namespace shapes

#endif
