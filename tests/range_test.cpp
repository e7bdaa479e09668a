// SPDX-License-Identifier: BSD-2-Clause
// The C++ range over the tokens of a buffer.
#include <stresep.hpp>

#include "support/reference_stresep.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ranges>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// clang 13 to 15 cannot compile libstdc++ 12's range adaptors (not even over a
// std::vector): with them, the ways through the standard views are left out and
// the loops written out by hand remain.
#if defined(__clang__) && __clang_major__ < 16 && defined(__GLIBCXX__)
#define STRESEP_TEST_VIEWS 0
#else
#define STRESEP_TEST_VIEWS 1
#endif

namespace {

static_assert(std::ranges::input_range<stresep_tokens>);
static_assert(std::input_iterator<stresep_tokens::iterator>);
static_assert(std::sentinel_for<std::default_sentinel_t, stresep_tokens::iterator>);
// The views take it by reference: a view would be copied into the pipeline,
// and rest() would not see what the pipeline took.
static_assert(std::ranges::viewable_range<stresep_tokens &>);
static_assert(!std::ranges::view<stresep_tokens>);
static_assert(std::is_nothrow_constructible_v<stresep_tokens, char *, const char *, int>);
// A copy would share the cursor, and lose to one what the other took.
static_assert(!std::is_copy_constructible_v<stresep_tokens>);
static_assert(!std::is_copy_assignable_v<stresep_tokens>);
static_assert(std::is_nothrow_move_constructible_v<stresep_tokens>);
static_assert(std::is_nothrow_move_assignable_v<stresep_tokens>);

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

// A std::string is split in place, its bytes through its terminator; a
// temporary one does not compile (range_lifetime.cpp).
TEST(Range, SplitsAStringInPlace) {
  std::string line = "Ada,London\\, UK,42";
  std::vector<char *> tokens;
  for (char *token : stresep_tokens(line, ",", '\\'))
    tokens.push_back(token);
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_EQ(tokens[0], line.data());
  EXPECT_STREQ(tokens[1], "London, UK");
  EXPECT_STREQ(tokens[2], "42");
  std::string empty;
  EXPECT_EQ(collect(empty.data(), ",", 0), (std::vector<std::string>{""}));
  static_assert(std::is_constructible_v<stresep_tokens, std::string &, const char *>);
  static_assert(!std::is_constructible_v<stresep_tokens, std::string, const char *>);
  static_assert(!std::is_constructible_v<stresep_tokens, std::string &&, const char *, int>);
  static_assert(!std::is_constructible_v<stresep_tokens, const std::string &, const char *>);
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

// A move hands over the place, the token read and not passed among it; the
// range moved from holds no tokens, so no token is split twice or lost.
TEST(Range, MoveHandsTheRangeOver) {
  char line[] = "a,b\\,c,d";
  stresep_tokens tokens(line, ",", '\\');
  auto it = tokens.begin();
  EXPECT_STREQ(*it, "a"); // read, not passed
  stresep_tokens moved(std::move(tokens));
  EXPECT_EQ(tokens.rest(), nullptr);
  EXPECT_TRUE(tokens.begin() == std::default_sentinel);
  std::vector<std::string> got;
  for (char *token : moved)
    got.emplace_back(token);
  EXPECT_EQ(got, (std::vector<std::string>{"a", "b,c", "d"}));

  char other[] = "x,y";
  stresep_tokens assigned(other, ",", 0);
  char again[] = "p,q";
  stresep_tokens source(again, ",", 0);
  ++source.begin(); // passes p
  assigned = std::move(source);
  EXPECT_EQ(source.rest(), nullptr);
  EXPECT_TRUE(source.begin() == std::default_sentinel);
  got.clear();
  for (char *token : assigned)
    got.emplace_back(token);
  EXPECT_EQ(got, (std::vector<std::string>{"q"}));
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

#if STRESEP_TEST_VIEWS
TEST(Range, TakeLeavesTheRestWhole) {
  // The header rows taken, the data rows left whole for the next reader.
  char csv[] = "h1,h2,row1,row2,row3";
  stresep_tokens tokens(csv, ",", '\\');
  std::vector<std::string> header;
  for (char *token : tokens | std::views::take(2))
    header.emplace_back(token);
  EXPECT_EQ(header, (std::vector<std::string>{"h1", "h2"}));
  ASSERT_NE(tokens.rest(), nullptr);
  EXPECT_STREQ(tokens.rest(), "row1,row2,row3");
}
#endif

TEST(Range, SplitsOnReadNotOnAdvance) {
  char csv[] = "h1,h2,row1,row2";
  stresep_tokens tokens(csv, ",", '\\');
  auto it = tokens.begin();
  EXPECT_STREQ(tokens.rest(), csv); // nothing split yet
  ++it;                             // passes h1, unread: split then
  EXPECT_STREQ(tokens.rest(), "h2,row1,row2");
  // Reading the same token twice splits it once.
  char *second = *it;
  EXPECT_EQ(*it, second);
  EXPECT_STREQ(second, "h2");
  EXPECT_STREQ(tokens.rest(), "row1,row2");
}

// The reference model's split of a buffer, call by call: the token of each
// call, and after k calls the cursor and every byte of the buffer.
struct Model {
  std::vector<std::string> tokens;
  std::vector<std::ptrdiff_t> cursor; // cursor[k]: offset after k calls, -1 for null
  std::vector<std::string> buffer;    // buffer[k]: the bytes after k calls

  Model(const std::string &input, const char *delim, int esc) {
    std::string copy = input;
    char *const base = copy.data();
    char *c = base;
    for (;;) {
      cursor.push_back(c == nullptr ? -1 : c - base);
      buffer.push_back(copy);
      const char *token = reference_stresep(&c, delim, esc);
      if (token == nullptr)
        break;
      tokens.emplace_back(token);
    }
  }
};

struct RangeCase {
  const char *input;
  const char *delim;
  int esc;
};

// Escapes within tokens and at their ends, empty tokens, a trailing escape,
// several delimiters, escapes off.
const RangeCase kRangeCases[] = {
    {"h1,h2,row1,row2,row3", ",", '\\'},
    {"a\\,b,c\\\\,,d\\", ",", '\\'},
    {"\\\\x;y,,\\;z;", ",;", '\\'},
    {",,", ",", '\\'},
    {"", ",", '\\'},
    {"one", ",", '\\'},
    {"p%,q,%%r,s%", ",", '%'},
    {"a,b\\,c", ",", 0},
};

// How a loop takes tokens from the range: each reads or passes some, and
// says how many the range has split (read or passed) when it is done.
enum class Way { kAdvance, kBreak, kTake, kTakeWhile, kDrop, kTransform };
const Way kWays[] = {Way::kAdvance,  Way::kBreak,
#if STRESEP_TEST_VIEWS
                     Way::kTake,     Way::kTakeWhile, Way::kDrop,
                     Way::kTransform
#endif
};
const char *name(Way way) {
  switch (way) {
  case Way::kAdvance:
    return "++ n times";
  case Way::kTake:
    return "take(n)";
  case Way::kTakeWhile:
    return "take_while";
  case Way::kDrop:
    return "drop(n) | take(1)";
  case Way::kTransform:
    return "transform | take(n)";
  case Way::kBreak:
    return "break after n";
  }
  return "?";
}

struct Taken {
  std::vector<std::string> seen;
  std::size_t from;  // seen should be the model's tokens from this one on,
  std::size_t count; // and that many
  std::size_t split; // calls of the routine the range has made
  std::size_t next;  // the token that a later loop over the range starts with
};

Taken take_some(Way way, stresep_tokens &tokens, std::size_t n, [[maybe_unused]] const char *buffer,
                const Model &model) {
  const std::size_t all = model.tokens.size();
  Taken t{{}, 0, 0, 0, 0};
  switch (way) {
  case Way::kAdvance: // what drop does: passes n tokens unread
    for (auto it = tokens.begin(); t.split < n && it != std::default_sentinel; ++it)
      ++t.split;
    t.from = t.next = t.split;
    break;
  case Way::kBreak:
    if (n == 0)
      break;
    for (char *token : tokens) {
      t.seen.emplace_back(token);
      if (t.seen.size() == n)
        break;
    }
    t.count = t.split = std::min(n, all);
    t.next = n <= all ? n - 1 : all; // the last one read, not passed
    break;
#if STRESEP_TEST_VIEWS
  case Way::kTake:
    for (char *token : tokens | std::views::take(n))
      t.seen.emplace_back(token);
    t.count = t.split = t.next = std::min(n, all);
    break;
  case Way::kTakeWhile: {
    // Tokens start at increasing offsets: stop at the model's token n, which
    // the predicate has to read.
    const std::ptrdiff_t stop = n < all ? model.cursor[n] : PTRDIFF_MAX;
    for (char *token :
         tokens | std::views::take_while([=](char *tok) { return tok - buffer < stop; }))
      t.seen.emplace_back(token);
    t.split = std::min(n + 1, all);
    t.count = t.next = std::min(n, all); // the stop was read, not passed
    break;
  }
  case Way::kDrop:
    for (char *token : tokens | std::views::drop(n) | std::views::take(1))
      t.seen.emplace_back(token);
    t.from = std::min(n, all);
    t.split = t.next = std::min(n + 1, all);
    t.count = t.split - t.from;
    break;
  case Way::kTransform:
    for (const std::string &token : tokens | std::views::transform([](char *tok) {
                                      return std::string(tok);
                                    }) | std::views::take(n))
      t.seen.push_back(token);
    t.count = t.split = t.next = std::min(n, all);
    break;
#else
  default:
    break;
#endif
  }
  return t;
}

TEST(Range, EveryViewLosesNoToken) {
  for (const RangeCase &c : kRangeCases) {
    const Model model(c.input, c.delim, c.esc);
    const std::size_t all = model.tokens.size();
    for (const Way way : kWays) {
      for (std::size_t n = 0; n <= all + 1; ++n) {
        SCOPED_TRACE(::testing::Message()
                     << '"' << c.input << "\" with " << name(way) << ", n = " << n);
        std::string buffer = c.input;
        stresep_tokens tokens(buffer.data(), c.delim, c.esc);
        const Taken t = take_some(way, tokens, n, buffer.data(), model);

        // What the loop saw.
        EXPECT_EQ(t.seen, std::vector<std::string>(model.tokens.begin() + t.from,
                                                   model.tokens.begin() + t.from + t.count));
        // No token split beyond those read or passed: the cursor and every
        // byte as the model leaves them after as many calls.
        const std::ptrdiff_t rest = tokens.rest() == nullptr ? -1 : tokens.rest() - buffer.data();
        EXPECT_EQ(rest, model.cursor[t.split]);
        EXPECT_EQ(buffer, model.buffer[t.split]);

        // A loop over the range goes on from there: the token that was read
        // and not passed (take_while's stop, the one before a break) first.
        std::vector<std::string> later;
        for (char *token : tokens)
          later.emplace_back(token);
        EXPECT_EQ(later,
                  std::vector<std::string>(model.tokens.begin() + t.next, model.tokens.end()));
        EXPECT_EQ(tokens.rest(), nullptr);
      }
    }
  }
}

} // namespace
