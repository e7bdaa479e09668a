// SPDX-License-Identifier: BSD-2-Clause
// libFuzzer target: the routine against the reference model on hostile input.
// The delimiter set lies flush against an inaccessible page, and the string is
// walked twice: flush against an inaccessible page (a read past it faults),
// and with its terminator the first byte of a read-only page (writing the
// terminator faults). Any difference in a token, a cursor or a byte of the
// buffer aborts.
//
// Input layout: [delim length] [escape kind] [escape byte] [delim] [string].
// The string ends at its first NUL, if any.
#include <stresep.h>

#include "support/guarded_pages.hpp"
#include "support/reference_stresep.hpp"
#include "support/walk.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kPages = 64;

// The escape values that matter: none, a byte in each of its int spellings,
// the portable (char) spelling, and values above 255 that nothing matches.
int escape_from(std::uint8_t kind, std::uint8_t byte) {
  switch (kind % 5) {
  case 0:
    return 0;
  case 1:
    return static_cast<char>(byte);
  case 2:
    return byte;
  case 3:
    return byte - 256;
  default:
    return byte + 256 * (1 + kind / 5);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static GuardedPages strings(kPages);
  static GuardedPages read_only_end(kPages + 1);
  static GuardedPages delims(1);
  if (size < 3)
    return 0;
  const std::size_t delim_len = data[0] % 32;
  const int esc = escape_from(data[1], data[2]);
  data += 3;
  size -= 3;
  if (delim_len > size)
    return 0;
  const std::string delim_bytes(reinterpret_cast<const char *>(data), delim_len);
  std::string input(reinterpret_cast<const char *>(data + delim_len), size - delim_len);
  if (input.size() >= kPages * strings.page_size())
    return 0;
  const std::string delim_str = delim_bytes.substr(0, delim_bytes.find('\0'));
  input.resize(std::min(input.size(), input.find('\0')));

  const char *delim = delims.place_before_guard(delim_str);
  for (char *ours :
       {strings.place_before_guard(input), read_only_end.place_before_read_only_page(input)}) {
    std::vector<char> theirs(input.begin(), input.end());
    theirs.push_back('\0');
    const std::string diff = first_difference(stresep, ours, reference_stresep, theirs.data(),
                                              theirs.size(), delim, esc);
    if (!diff.empty()) {
      std::fprintf(stderr, "mismatch: %s\n", diff.c_str());
      std::abort();
    }
  }
  return 0;
}
