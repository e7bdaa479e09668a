// SPDX-License-Identifier: BSD-2-Clause
// Splitting without moving the rest (stresep.hpp) against stresep() itself:
// the same tokens at each call, the cursor null at the same call, the rest
// left where it was, and nothing written outside the token's own bytes.
#include <stresep.h>
#include <stresep.hpp>

#include <cstddef>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// One token, split at compile time: the header's splitters are constexpr.
constexpr bool splits_at_compile_time() {
  char line[] = "ab\\,cd,e\\";
  char *cursor = line;
  const stresep_splitter split(",", '\\');
  const char *first = split.next(&cursor);
  const bool ok = first[0] == 'a' && first[1] == 'b' && first[2] == ',' && first[3] == 'c' &&
                  first[5] == '\0' && cursor == line + 7;
  const char *second = stresep_unmoved(&cursor, ",", '\\');
  return ok && second[0] == 'e' && second[1] == '\0' && cursor == nullptr &&
         stresep_unmoved(&cursor, ",", '\\') == nullptr;
}
static_assert(splits_at_compile_time());
static_assert(noexcept(stresep_unmoved(nullptr, ",", 0)));

using Next = char *(*)(char **, const char *, int);
char *with_table(char **stringp, const char *delim, int esc) {
  return stresep_splitter(delim, esc).next(stringp);
}
char *without_table(char **stringp, const char *delim, int esc) {
  return stresep_unmoved(stringp, delim, esc);
}

// Splits `input` to its end with stresep() and with `next`, each in a buffer
// with guard bytes around the string, and describes the first difference;
// "" when there is none.
std::string difference(Next next, const std::string &input, const char *delim, int esc) {
  constexpr std::size_t kMargin = 8;
  std::vector<char> theirs(kMargin + input.size() + 1 + kMargin, '\x5a');
  std::memcpy(theirs.data() + kMargin, input.data(), input.size());
  theirs[kMargin + input.size()] = '\0';
  std::vector<char> ours = theirs;
  const std::vector<char> original = theirs;
  char *const base = ours.data() + kMargin;
  const std::size_t length = std::strlen(base);
  char *their_cursor = theirs.data() + kMargin;
  char *our_cursor = base;
  for (int call = 1;; ++call) {
    const std::string where = "call " + std::to_string(call) + ": ";
    char *const start = our_cursor;
    const char *their_token = _stresep(&their_cursor, delim, esc);
    char *our_token = next(&our_cursor, delim, esc);
    if ((their_token == nullptr) != (our_token == nullptr))
      return where + "a token from one only";
    if (our_token == nullptr)
      break;
    if (our_token != start)
      return where + "the token is not where the cursor was";
    if (std::string(their_token) != our_token)
      return where + "token \"" + our_token + "\", not \"" + their_token + "\"";
    if ((their_cursor == nullptr) != (our_cursor == nullptr))
      return where + "the cursor is null after one only";
    const std::size_t end = std::strlen(our_token);
    // The token's own bytes: its span through the byte that ended it.
    const std::size_t span = our_cursor != nullptr ? static_cast<std::size_t>(our_cursor - start)
                                                   : length + 1 - (start - base);
    for (std::size_t i = end; i < span; ++i)
      if (start[i] != '\0')
        return where + "a byte between the token's end and its delimiter is not NUL";
    if (our_cursor == nullptr)
      continue;
    if (std::string(their_cursor) != our_cursor)
      return where + "the rest is \"" + our_cursor + "\", not \"" + their_cursor + "\"";
    // The rest is where it was: every byte from the cursor on is the original.
    const auto at = static_cast<std::size_t>(our_cursor - ours.data());
    if (std::memcmp(our_cursor, original.data() + at, ours.size() - at) != 0)
      return where + "the rest moved";
  }
  if (std::memcmp(ours.data(), original.data(), kMargin) != 0 ||
      std::memcmp(base + length + 1, original.data() + kMargin + length + 1, kMargin) != 0)
    return "a byte outside the string was written";
  return "";
}

::testing::AssertionResult agrees(Next next, const std::string &input, const char *delim, int esc) {
  const std::string diff = difference(next, input, delim, esc);
  if (diff.empty())
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << diff << " (input \"" << input << "\", delim \"" << delim << "\", esc " << esc << ")";
}

// Escape values: none, the escape, a delimiter, 0xE9 in each of its two
// spellings (only one matches on a given platform), and one no char holds.
const int kEscapes[] = {0, '\\', ',', 233, -23, 0x15c};
const char *const kDelimSets[] = {",", ",;", "", ",\\", "\xE9;"};

TEST(Unmoved, Table) {
  struct Case {
    const char *input, *delim;
    int esc;
  };
  const Case cases[] = {
      {"ab\\,cd,e", ",", '\\'},    // an escaped delimiter
      {"a\\\\,b", ",", '\\'},      // a doubled escape
      {"\\a\\b,c", ",", '\\'},     // escaped ordinary bytes
      {"ab\\", ",", '\\'},         // a trailing escape is dropped
      {"a\\,\\", ",", '\\'},       // an escape, then a trailing one
      {"\\", ",", '\\'},           // nothing but an escape
      {"a,", ",", '\\'},           // a delimiter last: one more, empty token
      {",,", ",", '\\'},           // empty tokens
      {"", ",", '\\'},             // one empty token
      {"a,b,c", ",", 0},           // no escape: strsep
      {"a,b\\,c", "", '\\'},       // no delimiter: one token
      {"a\\,b;c,d", ",;", ','},    // the escape is a delimiter too
      {"a\xE9,b,c", ",", -23},     // a high byte as the escape
      {"a\xE9,b,c", ",", 233},     // ... in its other spelling
      {"x\xE9y;z", "\xE9;", '\\'}, // a high byte as a delimiter
      {"a\\\xE9\xE9"
       "b",
       "\xE9", '\\'}, // an escaped high delimiter
  };
  for (const Case &c : cases) {
    EXPECT_TRUE(agrees(with_table, c.input, c.delim, c.esc));
    EXPECT_TRUE(agrees(without_table, c.input, c.delim, c.esc));
  }
  char *null_cursor = nullptr;
  EXPECT_EQ(stresep_unmoved(&null_cursor, nullptr, '\\'), nullptr); // delim not read
  EXPECT_EQ(stresep_splitter(",", '\\').next(&null_cursor), nullptr);
}

TEST(Unmoved, EveryShortString) {
  const char alphabet[] = {'a', ',', ';', '\\', '\xE9'};
  constexpr std::size_t kMaxLength = 7;
  std::vector<std::size_t> digits;
  std::string s;
  for (std::size_t length = 0; length <= kMaxLength; ++length) {
    digits.assign(length, 0);
    for (;;) {
      s.resize(length);
      for (std::size_t i = 0; i < length; ++i)
        s[i] = alphabet[digits[i]];
      for (const char *delim : kDelimSets)
        for (const int esc : kEscapes) {
          ASSERT_TRUE(agrees(with_table, s, delim, esc));
          ASSERT_TRUE(agrees(without_table, s, delim, esc));
        }
      std::size_t i = 0;
      while (i < length && ++digits[i] == sizeof alphabet)
        digits[i++] = 0;
      if (i == length)
        break;
    }
  }
}

TEST(Unmoved, RandomLongStrings) {
  std::mt19937 rng(18);
  for (int round = 0; round < 2000; ++round) {
    std::string s(std::uniform_int_distribution<std::size_t>(0, 600)(rng), 'a');
    // Mostly letters, with delimiters, escapes and every other byte value.
    for (char &c : s) {
      const unsigned r = std::uniform_int_distribution<unsigned>(0, 99)(rng);
      c = r < 10   ? ','
          : r < 20 ? '\\'
          : r < 25 ? ';'
          : r < 30 ? static_cast<char>(std::uniform_int_distribution<int>(1, 255)(rng))
                   : 'a';
    }
    for (const char *delim : kDelimSets)
      for (const int esc : kEscapes)
        ASSERT_TRUE(agrees(with_table, s, delim, esc));
  }
}

} // namespace
