// SPDX-License-Identifier: BSD-2-Clause
// The move of the rest past a token's escapes (move_to_end: inline up to 16
// bytes, then a word at a time by move_down_one past one escape where the
// build takes it, as PowerPC's does, else memmove): at every length and
// alignment, one to three escapes removed, with the terminator against an
// inaccessible page or on a read-only one, and the first byte after an
// inaccessible page, so that a load past either end or a store to the
// terminator faults.
#include "move_rest.hpp"

#include "support/guarded_pages.hpp"

#include <cstddef>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

using stresep_internal::move_to_end;

// Bytes that differ from their neighbours, so that a byte moved from the wrong
// place or a lane joined the wrong way shows.
std::string text_of(std::size_t len) {
  std::string s(len, 'x');
  for (std::size_t i = 0; i < len; ++i)
    s[i] = static_cast<char>('A' + (i * 7) % 26);
  return s;
}

// Moves the string at `at` + gap to `at` and checks every byte up to the
// terminator: the gap's bytes in front of it are NUL, and it is still NUL.
void expect_moved(char *at, const std::string &s, std::size_t gap) {
  char *const end = at + s.size();
  ASSERT_EQ(*end, '\0');
  move_to_end(at, at + gap, s.size() - gap);
  EXPECT_EQ(std::string(at, s.size() - gap), s.substr(gap))
      << "length " << s.size() << ", gap " << gap;
  EXPECT_EQ(std::string(end - gap, gap), std::string(gap, '\0'))
      << "length " << s.size() << ", gap " << gap;
  EXPECT_EQ(*end, '\0') << "length " << s.size();
}
void expect_moved(char *at, const std::string &s) {
  const std::string saved(at, s.size());
  for (std::size_t gap = 1; gap <= 3 && gap <= s.size(); ++gap) {
    std::memcpy(at, saved.data(), saved.size());
    expect_moved(at, s, gap);
  }
}

// s is the bytes moved over, then the string that moves; up to 10 words of
// it past the bytes copied inline.
constexpr std::size_t kMaxLength = 56;

TEST(MoveToEnd, TerminatorAgainstInaccessiblePage) {
  GuardedPages pages(1);
  for (std::size_t len = 1; len <= kMaxLength; ++len) {
    const std::string s = text_of(len);
    expect_moved(pages.place_before_guard(s), s);
  }
}

TEST(MoveToEnd, TerminatorOnReadOnlyPage) {
  GuardedPages pages(2);
  for (std::size_t len = 1; len <= kMaxLength; ++len) {
    const std::string s = text_of(len);
    expect_moved(pages.place_before_read_only_page(s), s);
  }
}

TEST(MoveToEnd, FirstByteAfterInaccessiblePageAtEachAlignment) {
  GuardedPages pages(1);
  for (std::size_t shift = 0; shift < 8; ++shift)
    for (std::size_t len = 1; len <= kMaxLength; ++len) {
      const std::string s = text_of(len);
      char *const at = pages.page(0) + shift;
      std::memcpy(at, s.data(), s.size());
      at[s.size()] = '\0';
      expect_moved(at, s);
    }
}

} // namespace
