// SPDX-License-Identifier: BSD-2-Clause
// Several threads splitting their own buffers at once must each get exactly
// what a lone caller gets.
#include <stresep.h>

#include "support/buffer.hpp"
#include "support/reference_stresep.hpp"

#include <cstddef>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Returns the first difference from the reference model, or an empty string. Generator and inputs
// are local, so concurrent calls share no test data.
std::string split_lines(unsigned seed) {
  std::mt19937 rng(seed);
  for (int line = 0; line < 2000; ++line) {
    std::string input(rng() % 200, 'x');
    for (char &c : input)
      c = "ab,;%\\"[rng() % 6];
    const char *delim = line % 2 ? ",;" : ",";
    const int esc = line % 3 == 0 ? 0 : (line % 3 == 1 ? '%' : '\\');
    const std::string diff = walk_difference(stresep, reference_stresep, input, delim, esc);
    if (!diff.empty())
      return diff;
  }
  return "";
}

TEST(Reentrancy, ThreadsWithTheirOwnBuffers) {
  constexpr unsigned kThreads = 8;
  // Sized before the threads start, so each writes its own element and nothing reallocates.
  std::vector<std::string> results(kThreads);
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < kThreads; ++t)
    threads.emplace_back([&results, t] { results[t] = split_lines(t + 1); });
  // Joining first makes every result complete before it is read below.
  for (std::thread &th : threads)
    th.join();
  for (unsigned t = 0; t < kThreads; ++t)
    EXPECT_EQ(results[t], "") << "thread " << t;
}

} // namespace
