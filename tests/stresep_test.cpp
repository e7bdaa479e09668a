// SPDX-License-Identifier: BSD-2-Clause
// Behaviour of single calls and short walks, checked byte for byte.
#include <stresep.h>

#include "support/buffer.hpp"
#include "support/walk.hpp"

#include <climits>
#include <cstddef>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::literals;

constexpr std::ptrdiff_t kNull = -1;

struct Call {
  std::string_view input; // the string, without its terminator
  const char *delim;
  int esc;
  std::string_view token;
  std::ptrdiff_t cursor;  // offset from the string's start, or kNull
  std::string_view after; // the string's bytes through its original terminator
};

// Makes one call on a fresh copy of c.input and checks everything it can see.
void expect_call(const Call &c) {
  SCOPED_TRACE("input \"" + show_bytes(c.input) + "\", esc " + std::to_string(c.esc));
  Buffer buf(c.input);
  ASSERT_EQ(c.after.size(), buf.span()) << "bad table row";
  char *cursor = buf.str();
  char *token = stresep(&cursor, c.delim, c.esc);
  ASSERT_EQ(token, buf.str());
  EXPECT_EQ(std::string_view(token), c.token);
  EXPECT_EQ(offset_of(cursor, buf.str()), c.cursor);
  EXPECT_EQ(show_bytes(buf.contents()), show_bytes(c.after));
  EXPECT_TRUE(buf.outside_untouched());
}

TEST(Stresep, EdgeCases) {
  const Call table[] = {
      {"a,b,c", ",", 0, "a", 2, "a\0b,c\0"sv},
      {"a%,b,c", ",", '%', "a,b", 4, "a,b\0c\0\0"sv},
      {"a%%,b", ",", '%', "a%", 3, "a%\0b\0\0"sv},
      {"%a%b,c", ",", '%', "ab", 3, "ab\0c\0\0\0"sv},
      {"%%%,", ",", '%', "%,", kNull, "%,\0\0\0"sv},
      {"ab%", ",", '%', "ab", kNull, "ab\0\0"sv},
      {"%", ",", '%', "", kNull, "\0\0"sv},
      {"", ",", '%', "", kNull, "\0"sv},
      {",a", ",", '%', "", 1, "\0a\0"sv},
      {"a,", ",", '%', "a", 2, "a\0\0"sv},
      {"a,,b", ",", ',', "a,b", kNull, "a,b\0\0"sv},
      // An empty set: only the end ends the token.
      {"a,b%;c%", "", '%', "a,b;c", kNull, "a,b;c\0\0\0"sv},
      // No escapes: a percent sign is an ordinary byte.
      {"a%,b", ",", 0, "a%", 3, "a%\0b\0"sv},
      // Any byte of the set ends the token; order and repeats do not matter.
      {"ab;c,d", ",;,", '%', "ab", 3, "ab\0c,d\0"sv},
      // The rest moves by as many bytes as escapes were removed.
      {"%,%,%,x,yz", ",", '%', ",,,x", 5, ",,,x\0yz\0\0\0\0"sv},
      // The escaped byte is not tested again, even when it is an escape.
      {"%%%%,", ",", '%', "%%", 3, "%%\0\0\0\0"sv},
      {"a%", "%", '%', "a", kNull, "a\0\0"sv},
  };
  for (const Call &c : table)
    expect_call(c);
}

TEST(Stresep, IteratesToTheEnd) {
  Buffer buf("a%,b,c%,d");
  char *const s = buf.str();
  char *cursor = s;

  EXPECT_STREQ(stresep(&cursor, ",", '%'), "a,b");
  EXPECT_EQ(show_bytes(buf.contents()), show_bytes("a,b\0c%,d\0\0"sv));
  EXPECT_EQ(cursor, s + 4);

  char *second = stresep(&cursor, ",", '%');
  EXPECT_EQ(second, s + 4);
  EXPECT_STREQ(second, "c,d");
  EXPECT_EQ(show_bytes(buf.contents()), show_bytes("a,b\0c,d\0\0\0"sv));
  EXPECT_EQ(cursor, nullptr);

  EXPECT_EQ(stresep(&cursor, ",", '%'), nullptr);
  EXPECT_EQ(cursor, nullptr);
  EXPECT_EQ(show_bytes(buf.contents()), show_bytes("a,b\0c,d\0\0\0"sv));
  EXPECT_TRUE(buf.outside_untouched());
}

TEST(Stresep, FinalDelimiterGivesAnEmptyLastToken) {
  Buffer buf("a,");
  char *cursor = buf.str();
  EXPECT_STREQ(stresep(&cursor, ",", '%'), "a");
  ASSERT_EQ(cursor, buf.str() + 2); // on the terminator

  char *last = stresep(&cursor, ",", '%');
  EXPECT_EQ(last, buf.str() + 2);
  EXPECT_STREQ(last, "");
  EXPECT_EQ(cursor, nullptr);
  EXPECT_EQ(stresep(&cursor, ",", '%'), nullptr);
  EXPECT_TRUE(buf.outside_untouched());
}

TEST(Stresep, NullCursorReadsNothing) {
  char *cursor = nullptr;
  // A null delimiter set would fault if it were read.
  EXPECT_EQ(stresep(&cursor, nullptr, '%'), nullptr);
  EXPECT_EQ(cursor, nullptr);
  EXPECT_EQ(_stresep(&cursor, nullptr, 0), nullptr);
  EXPECT_EQ(cursor, nullptr);
}

TEST(Stresep, DelimitersAndEscapeMayChangeBetweenCalls) {
  Buffer buf("a,b;c%;d");
  char *cursor = buf.str();
  EXPECT_STREQ(stresep(&cursor, ";", 0), "a,b");
  EXPECT_STREQ(stresep(&cursor, ";", '%'), "c;d");
  EXPECT_EQ(cursor, nullptr);
}

// 0xE9 is -23 as a signed char and 233 as an unsigned one; an escape value
// matches the byte only in the form that plain char gives it here.
TEST(Stresep, EscapeAboveSevenBitsFollowsCharSignedness) {
  constexpr bool char_is_signed = CHAR_MIN < 0;
  const Call escaped{"a\xE9,b", ",", 0, "a,b", kNull, "a,b\0\0"sv};
  const Call literal{"a\xE9,b", ",", 0, "a\xE9", 3, "a\xE9\0b\0"sv};
  struct {
    int esc;
    bool matches;
  } const cases[] = {
      {233, !char_is_signed},
      {-23, char_is_signed},
      {static_cast<char>(0xE9), true}, // the portable spelling
      {293, false},                    // 233 + 256: no char holds it
      {-23 - 256, false},
      {0xE9 + 0x100 * 0x100, false},
  };
  for (const auto &c : cases) {
    Call call = c.matches ? escaped : literal;
    call.esc = c.esc;
    expect_call(call);
  }
}

TEST(Stresep, DelimitersAboveSevenBitsMatchEitherWay) {
  expect_call({"a\xE9"
               "b\xFF"
               "c",
               "\xFF\xE9", 0, "a", 2,
               "a\0b\xFF"
               "c\0"sv});
  expect_call({"a\xFF\xE9"
               "b",
               "\xE9", '\xFF',
               "a\xE9"
               "b",
               kNull,
               "a\xE9"
               "b\0\0"sv});
}

} // namespace
