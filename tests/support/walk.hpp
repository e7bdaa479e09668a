// SPDX-License-Identifier: BSD-2-Clause
// Walking a string to its end with two splitters in lockstep, for tests and
// fuzzing that compare the library's routine with the reference model.
#ifndef STRESEP_TESTS_WALK_HPP
#define STRESEP_TESTS_WALK_HPP

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

using Splitter = char *(*)(char **, const char *, int);

// Bytes shown with C escapes, for failure messages.
inline std::string show_bytes(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

// Offset of p from base, or -1 for null.
inline std::ptrdiff_t offset_of(const char *p, const char *base) {
  return p == nullptr ? -1 : p - base;
}

// Both a_str and b_str hold the same string; span is its length plus one.
// Splits each to its end, a with split_a and b with split_b, and describes the
// first call after which the token, the cursor or any of the span's bytes
// differ. Returns "" when the walks agree throughout and end.
inline std::string first_difference(Splitter split_a, char *a_str, Splitter split_b, char *b_str,
                                    std::size_t span, const char *delim, int esc) {
  const std::string input(a_str, span);
  char *cur_a = a_str;
  char *cur_b = b_str;
  // n delimiters give n + 1 tokens, then one call returns null.
  for (std::size_t call = 1; call <= span + 1; ++call) {
    const char *tok_a = split_a(&cur_a, delim, esc);
    const char *tok_b = split_b(&cur_b, delim, esc);
    const bool same = offset_of(tok_a, a_str) == offset_of(tok_b, b_str) &&
                      offset_of(cur_a, a_str) == offset_of(cur_b, b_str) &&
                      std::memcmp(a_str, b_str, span) == 0;
    if (!same) {
      return "input \"" + show_bytes(input) + "\" delim \"" + show_bytes(delim) + "\" esc " +
             std::to_string(esc) + ", call " + std::to_string(call) + ": token at " +
             std::to_string(offset_of(tok_a, a_str)) + " vs " +
             std::to_string(offset_of(tok_b, b_str)) + ", cursor at " +
             std::to_string(offset_of(cur_a, a_str)) + " vs " +
             std::to_string(offset_of(cur_b, b_str)) + ", buffer \"" + show_bytes({a_str, span}) +
             "\" vs \"" + show_bytes({b_str, span}) + "\"";
    }
    if (tok_a == nullptr)
      return "";
  }
  return "input \"" + show_bytes(input) + "\" delim \"" + show_bytes(delim) + "\" esc " +
         std::to_string(esc) + ": the walk did not end";
}

#endif
