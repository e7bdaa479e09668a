// SPDX-License-Identifier: BSD-2-Clause
// Splits one benchmark cell with one routine, for counting the instructions
// it executes under an emulator: run it once with the routine `none`, which
// only builds the input, and subtract that count from the routine's.
//
//   stresep_cost ROUTINE TEXT LEN DELIMS MODE
//     ROUTINE  none | stresep | strsep | literal | dump
//     TEXT     letters | prose
//     LEN      bytes per token
//     DELIMS   1 | 3 | 16: which delimiter set
//     MODE     esc0 | esc-absent | esc-16 (16 escaped delimiters per 64 bytes)
//              | user | user-clean: the user loop (shapes::user_loop) over
//              lines of 8 letter tokens, each with one escaped delimiter
//              (user) or none (user-clean, the escape set); TEXT is ignored
//              | user-floor | user-floor-words | user-floor-bytes: the
//              least an escaped token costs there, the clean token and the
//              move of the rest (shapes::user_loop<true>), by the C library,
//              by a word move or by a byte loop
//
// Prints the number of tokens split; exits 1 if that is not what the input
// holds, 2 on a usage error. `dump` writes the input instead, for a driver
// built where this one cannot be (file_driver.cpp): delim and its NUL, the
// escape as one byte, then the lines, each with its terminator.
#include <stresep.h>

#include "support/reference_stresep.hpp"
#include "support/shapes.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <string.h>

namespace {

constexpr std::size_t kTokensPerLine = 16;
constexpr std::size_t kMinBytes = 16 * 1024;

// Keeps the tokens' lengths alive.
volatile std::size_t g_sink;

char *libc_strsep(char **s, const char *delim, int) {
  return strsep(s, delim);
}

int usage() {
  std::fputs("usage: stresep_cost none|stresep|strsep|literal|dump letters|prose LEN 1|3|16 "
             "esc0|esc-absent|esc-16|user|user-clean|user-floor|user-floor-words|"
             "user-floor-bytes\n",
             stderr);
  return 2;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 6)
    return usage();
  const std::string routine = argv[1], text = argv[2], mode = argv[5];
  const std::size_t len = std::strtoul(argv[3], nullptr, 10);
  const int set = std::atoi(argv[4]);
  char *(*split)(char **, const char *, int) = nullptr;
  if (routine == "stresep")
    split = _stresep;
  else if (routine == "strsep")
    split = libc_strsep;
  else if (routine == "literal")
    split = reference_stresep;
  else if (routine != "none" && routine != "dump")
    return usage();
  if ((text != "letters" && text != "prose") || len == 0 || (set != 1 && set != 3 && set != 16))
    return usage();
  const std::string delim = shapes::kDelimSets[set == 1 ? 0 : set == 3 ? 1 : 2];
  const bool floor =
      mode == "user-floor" || mode == "user-floor-words" || mode == "user-floor-bytes";
  if (mode == "user" || mode == "user-clean" || floor) {
    if (split == nullptr && routine != "none")
      return usage();
    const std::string line = shapes::make_user_line(len, mode == "user", delim);
    const std::size_t lines = (kMinBytes + line.size()) / (line.size() + 1);
    std::vector<char> buf(line.size() + 1 + shapes::kUserTokens);
    const auto token = [&](char **s) { return split(s, delim.c_str(), shapes::kEsc); };
    std::size_t tokens = 0, total = 0;
    if (split == nullptr)
      for (std::size_t i = 0; i < lines; ++i) {
        std::memcpy(buf.data(), line.c_str(), line.size() + 1);
        total += static_cast<unsigned char>(buf[i % line.size()]);
        tokens += shapes::kUserTokens;
      }
    else if (floor) {
      const auto lines_floor = [&](auto move) {
        for (std::size_t i = 0; i < lines; ++i)
          tokens += shapes::user_loop<true, decltype(move)>(line.c_str(), line.size() + 1,
                                                            buf.data(), token, total);
      };
      if (mode == "user-floor")
        lines_floor(shapes::LibcMove{});
      else if (mode == "user-floor-words")
        lines_floor(shapes::WordMove{});
      else
        lines_floor(shapes::ByteMove{});
    } else
      for (std::size_t i = 0; i < lines; ++i)
        tokens += shapes::user_loop(line.c_str(), line.size() + 1, buf.data(), token, total);
    const std::size_t expected = lines * shapes::kUserTokens;
    g_sink = total;
    std::printf("%zu %zu %zu\n", tokens, expected, lines * line.size());
    return tokens == expected ? 0 : 1;
  }
  int esc = shapes::kEsc;
  std::size_t escapes = 0;
  if (mode == "esc0")
    esc = 0;
  else if (mode == "esc-16")
    escapes = 16 * len / 64;
  else if (mode != "esc-absent")
    return usage();

  const std::string line = shapes::make_line(
      kTokensPerLine, len, text == "letters" ? shapes::Text::letters : shapes::Text::prose, escapes,
      delim);
  const std::size_t lines = (kMinBytes + line.size()) / (line.size() + 1);
  std::vector<char> buf;
  for (std::size_t i = 0; i < lines; ++i)
    buf.insert(buf.end(), line.c_str(), line.c_str() + line.size() + 1);

  if (routine == "dump") {
    const char head[] = {static_cast<char>(esc)};
    std::fwrite(delim.c_str(), 1, delim.size() + 1, stdout);
    std::fwrite(head, 1, 1, stdout);
    std::fwrite(buf.data(), 1, buf.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }

  std::size_t tokens = 0;
  if (split != nullptr)
    for (std::size_t at = 0; at < buf.size(); at += line.size() + 1) {
      char *cursor = &buf[at];
      while (split(&cursor, delim.c_str(), esc) != nullptr)
        ++tokens;
    }
  else
    tokens = lines * kTokensPerLine;
  std::printf("%zu %zu %zu\n", tokens, lines * kTokensPerLine, lines * line.size());
  return tokens == lines * kTokensPerLine ? 0 : 1;
}
