// SPDX-License-Identifier: BSD-2-Clause
// The second harness of the launch benchmark: one routine over one cell of
// its grid, four times, for bench/launch/count.sh to count under callgrind.
// Instruction counts do not change with the load on the machine, so they show
// where a cell's time goes when the clock is too noisy to tell.
//
//   count_driver ROUTINE SHAPE TEXT LEN DELIM ESC
//     ROUTINE: none (builds and copies the text only), strsep or stresep;
//              or, alone: none-records, stresep-records, strsep-records or
//              boost-records
//     SHAPE: long or short; TEXT: letters or prose; ESC: a byte value or 0
// Prints the number of tokens split.
//
//   count_driver none-escapes|stresep-escapes ESCAPES DELIM
//     one long token of ESCAPES escaped escapes (shapes::make_escape_run),
//     then a short one, split once (none: only built); prints the long
//     token's bytes. For bench/launch/escapes.sh.
//
//   count_driver user ROUTINE LEN DELIM
//     the user loop over short escaped tokens (shapes::user_loop): ROUTINE
//     none (copies the lines only), stresep or literal (the plain
//     definition) over tokens with one escaped delimiter each, or clean
//     (stresep over the same tokens without it, the escape set) or floor
//     (the least an escaped token costs: the clean token and the move of the
//     rest, shapes::user_loop<true>); prints the number of tokens. For
//     bench/launch/user.sh.
#include <stresep.h>

#include "support/reference_stresep.hpp"
#include "support/shapes.hpp"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <string.h>

#include <boost/tokenizer.hpp>

namespace {

volatile std::size_t g_sink;

std::size_t records(const std::string &routine) {
  const std::string line = "alpha%,1,beta,gamma%,2,delta,eps%%,zeta,eta%,3,theta";
  const std::vector<std::string> lines(1000, line);
  std::size_t total = 0, n = 0;
  char buf[256];
  for (int round = 0; round < 4; ++round)
    for (const std::string &l : lines) {
      if (routine == "stresep-records") {
        std::memcpy(buf, l.c_str(), l.size() + 1);
        char *cursor = buf;
        while (char *tok = stresep(&cursor, ",", '%')) {
          total += std::strlen(tok);
          ++n;
        }
      } else if (routine == "strsep-records") { // every comma a delimiter
        std::memcpy(buf, l.c_str(), l.size() + 1);
        char *cursor = buf;
        while (char *tok = strsep(&cursor, ",")) {
          total += std::strlen(tok);
          ++n;
        }
      } else if (routine == "boost-records") {
        using Separator = boost::escaped_list_separator<char>;
        const Separator sep(std::string(1, '%'), ",", "");
        boost::tokenizer<Separator, std::string::const_iterator, std::string> tokens(l, sep);
        for (const std::string &tok : tokens) {
          total += tok.size();
          ++n;
        }
      }
    }
  g_sink = total;
  return n;
}

// One long token dense in escapes, then a short one.
std::size_t escape_run(bool split, std::size_t escapes, const std::string &delim) {
  const std::string tok = shapes::make_escape_run(escapes);
  std::vector<char> buf(tok.begin(), tok.end());
  buf.push_back(delim[0]);
  buf.insert(buf.end(), {'e', 'n', 'd', '\0'});
  if (split) {
    char *cursor = buf.data();
    std::size_t n = 0;
    while (stresep(&cursor, delim.c_str(), '%') != nullptr)
      ++n;
    if (n != 2 || std::strlen(buf.data()) != tok.size() - escapes) {
      std::fprintf(stderr, "escape run of %zu: split wrong\n", escapes);
      std::exit(1);
    }
  }
  g_sink = static_cast<std::size_t>(buf[0]);
  return tok.size();
}

// The user loop, 2000 lines.
std::size_t user(const std::string &routine, std::size_t len, const std::string &delim) {
  const bool clean = routine == "clean" || routine == "floor";
  const std::string line = shapes::make_user_line(len, !clean, delim);
  char buf[1024];
  if (line.size() + shapes::kUserTokens >= sizeof buf) {
    std::fprintf(stderr, "user: a line of %zu bytes is too long\n", line.size());
    std::exit(2);
  }
  const char *const d = delim.c_str();
  const auto ours = [d](char **s) { return stresep(s, d, '%'); };
  std::size_t total = 0, n = 0;
  // The routine is chosen once, outside the loops: each run counts only its own.
  constexpr int kLines = 2000;
  if (routine == "none")
    for (int i = 0; i < kLines; ++i) {
      std::memcpy(buf, line.c_str(), line.size() + 1);
      g_sink = static_cast<std::size_t>(buf[i % line.size()]);
      n += shapes::kUserTokens;
    }
  else if (routine == "literal")
    for (int i = 0; i < kLines; ++i)
      n += shapes::user_loop(
          line.c_str(), line.size() + 1, buf,
          [d](char **s) { return reference_stresep(s, d, '%'); }, total);
  else if (routine == "floor")
    for (int i = 0; i < kLines; ++i)
      n += shapes::user_loop<true>(line.c_str(), line.size() + 1, buf, ours, total);
  else
    for (int i = 0; i < kLines; ++i)
      n += shapes::user_loop(line.c_str(), line.size() + 1, buf, ours, total);
  g_sink = total;
  return n;
}

} // namespace

int main(int argc, char **argv) {
  if (argc == 5 && std::strcmp(argv[1], "user") == 0) {
    std::printf("%zu\n", user(argv[2], std::strtoul(argv[3], nullptr, 10), argv[4]));
    return 0;
  }
  if (argc == 4 && std::strstr(argv[1], "-escapes") != nullptr) {
    const bool split = std::strcmp(argv[1], "stresep-escapes") == 0;
    std::printf("%zu\n", escape_run(split, std::strtoul(argv[2], nullptr, 10), argv[3]));
    return 0;
  }
  if (argc == 2 && std::strstr(argv[1], "records") != nullptr) {
    std::printf("%zu\n", records(argv[1]));
    return 0;
  }
  if (argc != 7) {
    std::fprintf(stderr, "usage: %s ROUTINE long|short letters|prose LEN DELIM ESC\n", argv[0]);
    return 2;
  }
  const std::string routine = argv[1];
  const bool long_line = std::strcmp(argv[2], "long") == 0;
  const shapes::Text text =
      std::strcmp(argv[3], "prose") == 0 ? shapes::Text::prose : shapes::Text::letters;
  const std::size_t len = std::strtoul(argv[4], nullptr, 10);
  const std::string delim = argv[5];
  const int esc = std::atoi(argv[6]);

  std::vector<char> pristine;
  std::vector<std::size_t> starts;
  std::size_t tokens = 0;
  auto add = [&](const std::string &line, std::size_t line_tokens) {
    starts.push_back(pristine.size());
    pristine.insert(pristine.end(), line.begin(), line.end());
    pristine.push_back('\0');
    tokens += line_tokens;
  };
  if (long_line) {
    const std::size_t k = std::max<std::size_t>(64 * 1024 / (len + 1), 1);
    add(shapes::make_line(k, len, text, 0, delim), k);
  } else {
    const std::string line = shapes::make_line(16, len, text, 0, delim);
    do
      add(line, 16);
    while (pristine.size() < 64 * 1024);
  }
  std::size_t n = 0, sum = 0;
  std::vector<char> work;
  for (int round = 0; round < 4; ++round) {
    work = pristine;
    char *const buf = work.data();
    for (std::size_t s : starts) {
      char *cursor = buf + s;
      if (routine == "strsep")
        while (char *tok = strsep(&cursor, delim.c_str())) {
          sum += static_cast<std::size_t>(tok - buf);
          ++n;
        }
      else if (routine == "stresep")
        while (char *tok = stresep(&cursor, delim.c_str(), esc)) {
          sum += static_cast<std::size_t>(tok - buf);
          ++n;
        }
    }
    if (routine == "none")
      n += tokens;
  }
  g_sink = sum;
  std::printf("%zu\n", n);
  return 0;
}
