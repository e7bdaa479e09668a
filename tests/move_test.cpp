// SPDX-License-Identifier: BSD-2-Clause
// The move of the rest by one byte a word at a time (move_down_one, which the
// PowerPC build takes past one escape): at every length and alignment, with
// the terminator against an inaccessible page or on a read-only one, and the
// first byte after an inaccessible page, so that a load past either end or a
// store to the terminator faults.
#include "move_rest.hpp"

#include "support/guarded_pages.hpp"

#include <cstddef>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

using stresep_internal::move_down_one;

// Bytes that differ from their neighbours, so that a byte moved from the wrong
// place or a lane joined the wrong way shows.
std::string text_of(std::size_t len) {
  std::string s(len, 'x');
  for (std::size_t i = 0; i < len; ++i)
    s[i] = static_cast<char>('A' + (i * 7) % 26);
  return s;
}

// Moves the string at `at` + 1 to `at` and checks every byte up to the
// terminator, which must still be NUL.
void expect_moved(char *at, const std::string &s) {
  char *const end = at + s.size();
  ASSERT_EQ(*end, '\0');
  move_down_one(at, end);
  EXPECT_EQ(std::string(at, s.size() - 1), s.substr(1)) << "length " << s.size();
  EXPECT_EQ(end[-1], '\0') << "length " << s.size();
  EXPECT_EQ(*end, '\0') << "length " << s.size();
}

// s is the byte moved over, then the string that moves; up to 8 words of it.
constexpr std::size_t kMaxLength = 40;

TEST(MoveDownOne, TerminatorAgainstInaccessiblePage) {
  GuardedPages pages(1);
  for (std::size_t len = 1; len <= kMaxLength; ++len) {
    const std::string s = text_of(len);
    expect_moved(pages.place_before_guard(s), s);
  }
}

TEST(MoveDownOne, TerminatorOnReadOnlyPage) {
  GuardedPages pages(2);
  for (std::size_t len = 1; len <= kMaxLength; ++len) {
    const std::string s = text_of(len);
    expect_moved(pages.place_before_read_only_page(s), s);
  }
}

TEST(MoveDownOne, FirstByteAfterInaccessiblePageAtEachAlignment) {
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
