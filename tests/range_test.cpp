// SPDX-License-Identifier: BSD-2-Clause
// The C++ range over the tokens of a buffer.
#include <stresep.hpp>

#include <ranges>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

static_assert(std::ranges::input_range<stresep_tokens>);
static_assert(std::is_nothrow_constructible_v<stresep_tokens, char *, const char *, int>);

std::vector<std::string> collect(char *s, const char *delim, int esc) {
  std::vector<std::string> out;
  for (char *token : stresep_tokens(s, delim, esc))
    out.emplace_back(token);
  return out;
}

TEST(Range, YieldsWhatTheRoutineYields) {
  char line[] = "alpha,be\\,ta,,gamma\\\\";
  EXPECT_EQ(collect(line, ",", '\\'), (std::vector<std::string>{"alpha", "be,ta", "", "gamma\\"}));
  char plain[] = "a;b,c";
  EXPECT_EQ(collect(plain, ";,", 0), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(Range, TokensPointIntoTheBuffer) {
  char line[] = "ab,cd";
  std::vector<char *> tokens;
  for (char *token : stresep_tokens(line, ",", 0))
    tokens.push_back(token);
  EXPECT_EQ(tokens, (std::vector<char *>{line, line + 3}));
}

TEST(Range, EmptyAndNullInput) {
  // An empty string holds one empty token, as with the routine; null holds none.
  char empty[] = "";
  EXPECT_EQ(collect(empty, ",", '\\'), (std::vector<std::string>{""}));
  EXPECT_TRUE(collect(nullptr, nullptr, '\\').empty());
}

TEST(Range, EarlyExitLeavesTheRest) {
  char line[] = "key=va\\=lue=more";
  stresep_tokens tokens(line, "=", '\\');
  std::string key;
  for (char *token : tokens) {
    key = token;
    break;
  }
  EXPECT_EQ(key, "key");
  ASSERT_NE(tokens.rest(), nullptr);
  EXPECT_STREQ(tokens.rest(), "va\\=lue=more");
}

TEST(Range, WorksWithRangeAlgorithms) {
  char line[] = "x,y,z";
  stresep_tokens tokens(line, ",", 0);
  auto it = std::ranges::begin(tokens);
  ++it;
  EXPECT_STREQ(*it, "y");
  it++;
  EXPECT_STREQ(*it, "z");
  EXPECT_FALSE(it == std::default_sentinel);
  ++it;
  EXPECT_TRUE(it == std::default_sentinel);
  EXPECT_EQ(tokens.rest(), nullptr);
}

} // namespace
