// SPDX-License-Identifier: BSD-2-Clause
// The routine, and the core over each scan, against the reference model:
// every short string over a small alphabet, random long strings over all byte
// values, and, with escapes off, the C library's strsep (where the C library
// has none, as on Windows, the one in support/plain_strsep.hpp).
#include "support/buffer.hpp"
#include "support/plain_strsep.hpp"
#include "support/splitters.hpp"

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <string.h>

#include <gtest/gtest.h>

namespace {

::testing::AssertionResult agrees(Splitter ours, Splitter model, const std::string &input,
                                  const char *delim, int esc) {
  const std::string diff = walk_difference(ours, model, input, delim, esc);
  if (diff.empty())
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << diff;
}

// Escape values: none, the escape, a delimiter, 0xE9 in each of its two
// spellings (only one matches on a given platform), and one no char holds.
const int kEscapes[] = {0, '%', ',', 233, -23, 293};
const char *const kDelimSets[] = {",", ",;", "", ",%", "\xE9;", ";,;,"};

class Differential : public ::testing::TestWithParam<NamedSplitter> {};

TEST_P(Differential, EveryShortString) {
  const NamedSplitter &splitter = GetParam();
  const char alphabet[] = {'a', ',', ';', '%', '\xE9'};
  constexpr std::size_t kMaxLength = 7;
  std::vector<std::size_t> digits;
  std::string s;
  std::size_t strings = 0;
  for (std::size_t len = 0; len <= kMaxLength; ++len) {
    digits.assign(len, 0);
    for (;;) {
      s.clear();
      for (std::size_t d : digits)
        s += alphabet[d];
      for (const char *delim : kDelimSets)
        for (int esc : kEscapes)
          ASSERT_TRUE(agrees(splitter.split, splitter.model, s, delim, esc));
      ++strings;
      // Next string of this length, as a number in base 5.
      std::size_t i = 0;
      while (i < len && ++digits[i] == sizeof alphabet)
        digits[i++] = 0;
      if (i == len)
        break;
    }
  }
  EXPECT_EQ(strings, 97656u); // 5^0 + 5^1 + ... + 5^7
}

// An escape value drawn from those that matter: 0, each byte in both of its
// int spellings, and values out of the range of any char.
int random_escape(std::mt19937 &rng) {
  switch (rng() % 4) {
  case 0:
    return 0;
  case 1:
    return static_cast<int>(rng() % 256);
  case 2:
    return static_cast<int>(rng() % 256) - 256;
  default:
    return static_cast<int>(rng() % 512) + 256;
  }
}

std::string random_bytes(std::mt19937 &rng, std::size_t len, unsigned alphabet, char first) {
  std::string s(len, '\0');
  for (char &c : s)
    c = static_cast<char>(first + static_cast<char>(rng() % alphabet));
  return s;
}

TEST_P(Differential, RandomLongStrings) {
  const NamedSplitter &splitter = GetParam();
  std::mt19937 rng(20261222);
  for (int round = 0; round < 3000; ++round) {
    // Few distinct bytes make delimiters and escapes frequent; all 256 make
    // them rare, and include NULs that end the string early.
    const unsigned alphabet = round % 3 == 0 ? 256 : 4 + round % 12;
    const char first = alphabet == 256 ? '\0' : static_cast<char>(rng() % 256);
    const std::string input = random_bytes(rng, rng() % 2048, alphabet, first);
    std::string delim = random_bytes(rng, rng() % 20, alphabet, first);
    delim.resize(strlen(delim.c_str()));
    int esc = random_escape(rng);
    if (rng() % 2 == 0 && !input.empty()) // often a byte the input holds
      esc = input[rng() % input.size()];
    ASSERT_TRUE(agrees(splitter.split, splitter.model, input, delim.c_str(), esc));
  }
}

char *libc_strsep(char **stringp, const char *delim, int) {
#if defined(_WIN32)
  return plain_strsep(stringp, delim);
#else
  return strsep(stringp, delim);
#endif
}

TEST_P(Differential, WithoutEscapesIsStrsep) {
  std::mt19937 rng(7);
  for (int round = 0; round < 3000; ++round) {
    const unsigned alphabet = 2 + round % 30;
    const char first = static_cast<char>(rng() % 256);
    const std::string input = random_bytes(rng, rng() % 300, alphabet, first);
    std::string delim = random_bytes(rng, rng() % 6, alphabet, first);
    delim.resize(strlen(delim.c_str()));
    ASSERT_TRUE(agrees(GetParam().split, libc_strsep, input, delim.c_str(), 0));
  }
}

INSTANTIATE_TEST_SUITE_P(, Differential, ::testing::ValuesIn(kSplitters), SplitterName());

} // namespace
