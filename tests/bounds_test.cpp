// SPDX-License-Identifier: BSD-2-Clause
// Strings placed against inaccessible or read-only pages: a read before the
// first byte or past the terminator, or a write to the terminator, faults.
// Run with the routine, and with the core over each scan.
#include "support/guarded_pages.hpp"
#include "support/splitters.hpp"
#include "support/walk.hpp"

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr std::size_t kMaxLength = 320;
constexpr std::size_t kEveryEscapeLength = 72;

struct Config {
  const char *delim;
  int esc;
};
// Each scan path: one delimiter with an escape (inline, then strchrnul and
// memchr) and without (strchrnul), the escape alone, a small set (inline, then
// strcspn), a set too large for the inline look, and an escape that is also a
// delimiter.
const Config kConfigs[] = {{",", '%'},   {",", 0},      {"", '%'},
                           {",;:", '%'}, {",;:|", '%'}, {",", ','}};

// Strings of one length that exercise each path: no stop at all, dense
// delimiters and escapes, an escape or a delimiter as the last byte, one
// lone escape among the last bytes of a long span (found by loads that end at
// the span's end), as its last byte or before two letters, and short fields
// with escaped delimiters.
std::vector<std::string> inputs_of_length(std::size_t len, std::mt19937 &rng) {
  std::vector<std::string> out;
  out.emplace_back(len, 'x');
  std::string mixed(len, 'x');
  for (char &c : mixed)
    c = "x,%;y"[rng() % 5];
  out.push_back(mixed);
  if (len > 0) {
    mixed.back() = '%';
    out.push_back(mixed);
    mixed.back() = ',';
    out.push_back(mixed);
    std::string lone(len, 'x');
    lone.back() = '%';
    out.push_back(lone);
  }
  if (len >= 3) {
    std::string lone(len, 'x');
    lone[len - 3] = '%';
    out.push_back(lone);
  }
  // Short fields with escaped delimiters, as in records: after each, the
  // rest of the string moves, which over the lengths takes every length
  // (the first field removes two escapes, so the rest moves two bytes); and
  // the same after 15, 16, 31 or 32 bytes before the first escape (where
  // the scans change how they remove escapes and move the rest).
  std::string fields;
  for (std::size_t i = 0; fields.size() < len; ++i)
    fields += i == 0 ? "a%,%;b," : "ab%,c,";
  fields.resize(len);
  out.push_back(fields);
  for (const std::size_t lead : {15, 16, 31, 32})
    if (len > lead + 2) {
      std::string led = std::string(lead, 'x') + "%," + fields;
      led.resize(len);
      out.push_back(led);
    }
  // Up to kEveryEscapeLength bytes, one escaped delimiter at each position,
  // then letters up to the terminator, a delimiter or a second escape as the
  // last byte: after the escape, the search for the next stop and the move
  // of the rest read spans of every length, up to the terminator.
  if (len <= kEveryEscapeLength)
    for (std::size_t at = 0; at + 1 < len; ++at) {
      std::string one(len, 'x');
      one[at] = '%';
      one[at + 1] = ',';
      out.push_back(one);
      if (at + 2 < len)
        for (const char last : {',', '%'}) {
          one.back() = last;
          out.push_back(one);
        }
    }
  return out;
}

// Walks `at`, which holds `input` against some guard, with `s`, and compares
// every call with its model walking an ordinary copy.
void expect_walk_in_bounds(const NamedSplitter &s, char *at, const std::string &input,
                           const char *delim, int esc) {
  std::vector<char> copy(input.begin(), input.end());
  copy.push_back('\0');
  const std::string diff =
      first_difference(s.split, at, s.model, copy.data(), copy.size(), delim, esc);
  ASSERT_EQ(diff, "");
}

// Walks every input under every configuration, with `place` putting the
// string against a guard and the delimiter set flush against one as well.
class Bounds : public ::testing::TestWithParam<NamedSplitter> {
protected:
  GuardedPages delims_{1};

  template <class Place>
  void for_every_case(Place place) {
    std::mt19937 rng(42);
    for (std::size_t len = 0; len <= kMaxLength; ++len)
      for (const std::string &input : inputs_of_length(len, rng))
        for (const Config &c : kConfigs) {
          SCOPED_TRACE("length " + std::to_string(len) + ", esc " + std::to_string(c.esc));
          const char *delim = delims_.place_before_guard(c.delim);
          expect_walk_in_bounds(GetParam(), place(input), input, delim, c.esc);
          if (HasFatalFailure())
            return;
        }
  }
};

TEST_P(Bounds, TerminatorAgainstInaccessiblePage) {
  GuardedPages pages(1);
  for_every_case([&](const std::string &s) { return pages.place_before_guard(s); });
}

TEST_P(Bounds, FirstByteAfterInaccessiblePage) {
  GuardedPages pages(1);
  for_every_case([&](const std::string &s) {
    char *at = pages.page(0);
    std::memcpy(at, s.data(), s.size());
    at[s.size()] = '\0';
    return at;
  });
}

TEST_P(Bounds, TerminatorOnReadOnlyPage) {
  GuardedPages pages(2);
  for_every_case([&](const std::string &s) { return pages.place_before_read_only_page(s); });
}

INSTANTIATE_TEST_SUITE_P(, Bounds, ::testing::ValuesIn(kSplitters), SplitterName());

} // namespace
