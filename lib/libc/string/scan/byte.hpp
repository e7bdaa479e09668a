// SPDX-License-Identifier: BSD-2-Clause
// Bytes as the scans compare them: as unsigned values, whatever the
// signedness of plain char.
//
// The routine's internal headers put everything in an unnamed namespace: each
// unit that includes them (the routine's, and the tests') gets its own copy,
// and the routine's object defines no name but its two.
#ifndef STRESEP_SCAN_BYTE_HPP
#define STRESEP_SCAN_BYTE_HPP

namespace stresep_internal {
namespace {

constexpr unsigned byte_of(char c) {
  return static_cast<unsigned char>(c);
}
constexpr unsigned max_of(unsigned a, unsigned b) {
  return a > b ? a : b;
}

} // namespace
} // namespace stresep_internal

#endif
