// SPDX-License-Identifier: BSD-2-Clause
// The text the benchmarks split, shared by the host benchmark and the target
// cost driver so that both measure the same cells.
#ifndef STRESEP_BENCH_SUPPORT_SHAPES_HPP
#define STRESEP_BENCH_SUPPORT_SHAPES_HPP

#include <algorithm>
#include <cstddef>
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

// Copies line, `bytes` bytes with its terminator, into buf, splits it whole
// with split(char **) and adds the tokens' lengths to total; returns the
// number of tokens. kFloor: the least an escaped token of such lines costs.
// line holds the same tokens without their escape, and past each token the
// rest of the line moves by one byte, as an escape requires (strlen, then
// memmove): to the back, into kUserTokens bytes of room past `bytes` in buf,
// so that the token keeps its terminator. The token's own bytes after the
// escape, which an escape moves too, stay put: the floor is a little low.
template <bool kFloor = false, class Split>
std::size_t user_loop(const char *line, std::size_t bytes, char *buf, Split split,
                      std::size_t &total) {
  std::memcpy(buf, line, bytes);
  char *cursor = buf;
  std::size_t n = 0;
  while (char *tok = split(&cursor)) {
    if (kFloor && cursor != nullptr) {
      std::memmove(cursor + 1, cursor, std::strlen(cursor) + 1);
      ++cursor;
    }
    total += std::strlen(tok);
    ++n;
  }
  return n;
}

} // namespace shapes

#endif
