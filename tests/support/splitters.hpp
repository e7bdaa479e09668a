// SPDX-License-Identifier: BSD-2-Clause
// Every way this build can split, each with the model it must agree with: the
// exported routine, and the core over each scan, whichever the platform
// chose; each scan also with the escape rule of the other signedness of plain
// char, so that a host checks the target's rule and the target the host's.
#ifndef STRESEP_TESTS_SPLITTERS_HPP
#define STRESEP_TESTS_SPLITTERS_HPP

#include <stresep.h>

#include "reference_stresep.hpp"
#include "walk.hpp"

#include "scan/bytes.hpp"
#include "scan/library.hpp"
#include "scan/vector.hpp"
#include "stresep_core.hpp"

#include <ostream>
#include <string>
#include <type_traits>

struct NamedSplitter {
  const char *name; // a test name suffix
  Splitter split;
  Splitter model;
};

inline std::ostream &operator<<(std::ostream &out, const NamedSplitter &s) {
  return out << s.name;
}

using OtherPlainChar = std::conditional_t<std::is_signed_v<char>, unsigned char, signed char>;

inline const NamedSplitter kSplitters[] = {
    {"Exported", stresep, reference_stresep},
    {"LibraryScan", stresep_internal::next_token<stresep_internal::LibraryScan>, reference_stresep},
    {"ByteScan", stresep_internal::next_token<stresep_internal::ByteScan>, reference_stresep},
    {"VectorScan", stresep_internal::next_token<stresep_internal::VectorScan>, reference_stresep},
    {"LibraryScanOtherChar",
     stresep_internal::next_token<stresep_internal::LibraryScan, OtherPlainChar>,
     reference_stresep_as<OtherPlainChar>},
    {"ByteScanOtherChar", stresep_internal::next_token<stresep_internal::ByteScan, OtherPlainChar>,
     reference_stresep_as<OtherPlainChar>},
    {"VectorScanOtherChar",
     stresep_internal::next_token<stresep_internal::VectorScan, OtherPlainChar>,
     reference_stresep_as<OtherPlainChar>},
};

// For INSTANTIATE_TEST_SUITE_P: names each instance after its splitter.
struct SplitterName {
  template <class Info>
  std::string operator()(const Info &info) const {
    return info.param.name;
  }
};

#endif
