// SPDX-License-Identifier: BSD-2-Clause
// Every way this build can split, each with the model it must agree with: the
// exported routine, the core over each scan, whichever the platform chose
// (the byte loop alone on the portable path), and the compact routine that
// builds for size take; each also with the
// escape rule of the other signedness of plain char, so that a host checks
// the target's rule and the target the host's.
// Instantiated once, in splitters.cpp, so that an edit of the routine rebuilds
// only that unit of the tests.
#ifndef STRESEP_TESTS_SPLITTERS_HPP
#define STRESEP_TESTS_SPLITTERS_HPP

#include "walk.hpp"

#include "stresep_extensions.hpp"

#include <cstddef>
#include <ostream>
#include <string>

struct NamedSplitter {
  const char *name; // a test name suffix
  Splitter split;
  Splitter model;
};

inline std::ostream &operator<<(std::ostream &out, const NamedSplitter &s) {
  return out << s.name;
}

constexpr std::size_t kSplitterCount = STRESEP_GNU ? 10 : 5;
extern const NamedSplitter kSplitters[kSplitterCount];

// For INSTANTIATE_TEST_SUITE_P: names each instance after its splitter.
struct SplitterName {
  template <class Info>
  std::string operator()(const Info &info) const {
    return info.param.name;
  }
};

#endif
