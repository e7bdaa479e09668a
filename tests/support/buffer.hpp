// SPDX-License-Identifier: BSD-2-Clause
// A string inside a larger buffer whose other bytes are known, so a test can
// tell that a call wrote nothing outside the string.
#ifndef STRESEP_TESTS_BUFFER_HPP
#define STRESEP_TESTS_BUFFER_HPP

#include "walk.hpp"

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

class Buffer {
public:
  static constexpr std::size_t kMargin = 16;

  // The string is `bytes` and a NUL; it ends at the first NUL in `bytes`, so
  // bytes after that one stand outside it.
  explicit Buffer(std::string_view bytes) : bytes_(kMargin, '\x5a') {
    // Byte by byte: GCC 11 warns of an overread in the memmove of a range
    // insert it cannot see is empty.
    bytes_.reserve(kMargin + bytes.size() + 1 + kMargin);
    for (const char c : bytes)
      bytes_.push_back(c);
    bytes_.push_back('\0');
    bytes_.insert(bytes_.end(), kMargin, '\xa5');
    pristine_ = bytes_;
    span_ = std::strlen(str()) + 1;
  }

  char *str() { return bytes_.data() + kMargin; }
  // Bytes from the string's start through its terminator.
  std::size_t span() const { return span_; }
  std::string_view contents() const { return {bytes_.data() + kMargin, span_}; }

  // True when every byte outside the string is as it was at construction.
  bool outside_untouched() const {
    const std::size_t end = kMargin + span_;
    return std::memcmp(bytes_.data(), pristine_.data(), kMargin) == 0 &&
           std::memcmp(bytes_.data() + end, pristine_.data() + end, bytes_.size() - end) == 0;
  }

private:
  std::vector<char> bytes_;
  std::vector<char> pristine_;
  std::size_t span_;
};

// Walks `input` to its end with `ours` and with `model`, each in its own
// Buffer, and describes the first call after which they differ, or a write
// outside the string; "" when there is none.
inline std::string walk_difference(Splitter ours, Splitter model, std::string_view input,
                                   const char *delim, int esc) {
  Buffer a(input);
  Buffer b(input);
  std::string diff = first_difference(ours, a.str(), model, b.str(), a.span(), delim, esc);
  if (diff.empty() && !a.outside_untouched())
    diff = "wrote outside the string \"" + show_bytes(input) + "\"";
  return diff;
}

#endif
