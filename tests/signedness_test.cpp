// SPDX-License-Identifier: BSD-2-Clause
// The header's parts agree on every escape value, above 0x7F too, whether the
// program is built with the library's signedness of plain char or, in
// stresep_tests_other_char, with the other one: the range, the splitter,
// stresep_unmoved() and the escaper all take esc as the program's char.
#include <stresep.h>
#include <stresep.hpp>

#include <cstddef>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#ifndef STRESEP_TEST_OTHER_CHAR
#define STRESEP_TEST_OTHER_CHAR 0 // built with the library's signedness
#endif

namespace {

struct Split {
  std::vector<std::string> tokens;
  std::vector<bool> last; // the cursor null after this token
  bool operator==(const Split &) const = default;
};

Split with_range(std::string s, const char *delim, int esc) {
  Split out;
  stresep_tokens tokens(s, delim, esc);
  for (char *token : tokens) {
    out.tokens.emplace_back(token);
    out.last.push_back(tokens.rest() == nullptr);
  }
  return out;
}

template <class Next>
Split with_cursor(std::string s, Next next) {
  Split out;
  char *cursor = s.data();
  while (char *token = next(&cursor)) {
    out.tokens.emplace_back(token);
    out.last.push_back(cursor == nullptr);
  }
  return out;
}

Split with_splitter(const std::string &s, const char *delim, int esc) {
  const stresep_splitter split(delim, esc);
  return with_cursor(s, [&](char **c) { return split.next(c); });
}

Split with_unmoved(const std::string &s, const char *delim, int esc) {
  return with_cursor(s, [&](char **c) { return stresep_unmoved(c, delim, esc); });
}

Split with_routine(const std::string &s, const char *delim, int esc) {
  return with_cursor(s, [&](char **c) { return stresep(c, delim, esc); });
}

// The value the library matches for the byte that esc is to this program,
// worked out from the signedness of each: the library's is the other one in
// stresep_tests_other_char.
int library_value(int esc) {
  const char e = static_cast<char>(esc);
  if (static_cast<int>(e) != esc)
    return 0; // no byte: no escape
  const auto byte = static_cast<unsigned char>(e);
  const bool library_signed = std::is_signed_v<char> != STRESEP_TEST_OTHER_CHAR;
  return byte >= 0x80 && library_signed ? byte - 256 : byte;
}

const char *const kDelimSets[] = {",", ",;", "\xE9;", ""};

// Strings of bytes around the escape: delimiters, 0xE9, 0x80, 0xFF, a
// backslash, the byte that esc stands for.
std::string random_string(std::mt19937 &rng, int esc) {
  const char alphabet[] = {'a', ',', ';', '\\', '\xE9', '\x80', '\xFF', static_cast<char>(esc)};
  std::string s(rng() % 12, 'a');
  for (char &c : s) {
    c = alphabet[rng() % sizeof alphabet];
    if (c == '\0')
      c = 'a';
  }
  return s;
}

TEST(Signedness, TheIssuesCase) {
  // a, 0xE9 as the escape, the comma it makes literal, then two tokens.
  const std::string line = "a\xE9,b,c";
  const int e9 = static_cast<char>(0xE9); // 233 or -23, as this program's char is
  const Split want{{"a,b", "c"}, {false, true}};
  EXPECT_EQ(with_range(line, ",", e9), want);
  EXPECT_EQ(with_splitter(line, ",", e9), want);
  EXPECT_EQ(with_unmoved(line, ",", e9), want);
  // The other spelling is no byte of this program: no escape, in all three,
  // and the escaper cannot write the comma.
  const int other = e9 == 233 ? -23 : 233;
  const Split plain{{"a\xE9", "b", "c"}, {false, false, true}};
  EXPECT_EQ(with_range(line, ",", other), plain);
  EXPECT_EQ(with_splitter(line, ",", other), plain);
  EXPECT_EQ(with_unmoved(line, ",", other), plain);
  std::string out;
  EXPECT_FALSE(stresep_escaper(",", other).append(out, "x,y"));
  ASSERT_TRUE(stresep_escaper(",", e9).append(out, "x,y"));
  EXPECT_EQ(with_range(out, ",", e9).tokens, std::vector<std::string>{"x,y"});
}

// For every esc from -300 to 600, on random strings: the three splitters give
// the same tokens, the range gives what the library gives for the value the
// program means (the same value when the signedness is the library's), and
// the escaper's fields split back through the range.
TEST(Signedness, EveryEscapeAgrees) {
  std::mt19937 rng(38);
  for (int esc = -300; esc <= 600; ++esc) {
    for (const char *delim : kDelimSets) {
      for (int round = 0; round < 12; ++round) {
        const std::string s = random_string(rng, esc);
        SCOPED_TRACE(::testing::Message()
                     << "esc " << esc << ", delim \"" << delim << "\", \"" << s << '"');
        const Split range = with_range(s, delim, esc);
        ASSERT_EQ(with_splitter(s, delim, esc), range);
        ASSERT_EQ(with_unmoved(s, delim, esc), range);
        ASSERT_EQ(with_routine(s, delim, library_value(esc)), range);
        if (!STRESEP_TEST_OTHER_CHAR) {
          ASSERT_EQ(with_routine(s, delim, esc), range);
        }
      }
      // Fields joined by a delimiter that is not the escape split back whole.
      const char e = stresep_detail::escape_byte(esc);
      std::string joiner = delim;
      std::erase(joiner, e);
      if (joiner.empty())
        continue;
      const stresep_escaper escaper(delim, esc);
      std::vector<std::string> fields(1 + rng() % 4);
      std::string line;
      bool written = true;
      for (std::size_t i = 0; i < fields.size(); ++i) {
        fields[i] = random_string(rng, esc);
        if (i > 0)
          line += joiner[0];
        written = written && escaper.append(line, fields[i]);
      }
      if (e != '\0') {
        ASSERT_TRUE(written) << "esc " << esc; // every field holds no NUL
      }
      if (written) {
        ASSERT_EQ(with_range(line, delim, esc).tokens, fields) << "esc " << esc;
        ASSERT_EQ(with_splitter(line, delim, esc).tokens, fields) << "esc " << esc;
      }
    }
  }
}

} // namespace
