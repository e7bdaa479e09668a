// SPDX-License-Identifier: BSD-2-Clause
// One launch of the launch benchmark: a plain program, built as a user builds
// one (PIE, -O2), linked with the library as a user links it, calling stresep
// in a plain loop. bench/launch/run.sh starts it many times, with the shared
// and the static library, on a quiet and on a loaded machine.
//
// Each cell splits one text with stresep and with the C library's strsep,
// alternately in this process, and prints the best time of each and their
// ratio. The records cell copies each line into a buffer, splits it and takes
// each token's length, against Boost's escaped_list_separator over the same
// lines. The user cells run the user loop over short escaped tokens
// (shapes::user_loop), against the plain definition over the same lines
// (user/escaped) and against stresep over the same tokens without their
// escape (user/vs-clean); user-floor the same, for the least an escaped token
// can cost (the clean token and the move of the rest). The line-length cells
// time stresep per byte over one line of 4 KiB to 16 MiB.
//
// Output: one line per cell, tab-separated:
//   cell  ratio  ours-ns-per-unit  peer-ns-per-unit  unit
// Options: --quick (a small grid, few rounds), --rounds=N, --filter=SUBSTRING.
#include <stresep.h>

#include "support/reference_stresep.hpp"
#include "support/shapes.hpp"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

#include <string.h>

#include <boost/tokenizer.hpp>

namespace {

using Clock = std::chrono::steady_clock;

// Lines of text, each NUL-terminated, in one buffer, and a copy to split.
struct Text {
  std::vector<char> pristine;
  std::vector<std::size_t> starts;
  std::size_t tokens = 0;
  std::vector<char> work;

  void add_line(const std::string &line, std::size_t line_tokens) {
    starts.push_back(pristine.size());
    pristine.insert(pristine.end(), line.begin(), line.end());
    pristine.push_back('\0');
    tokens += line_tokens;
  }
  void restore() {
    work = pristine; // same size after the first time: a copy, no allocation
  }
};

// Keeps the results of a loop alive without a barrier in the loop.
volatile std::size_t g_sink;

template <class Split>
double time_split(Text &t, Split split) {
  t.restore();
  char *const buf = t.work.data();
  std::size_t n = 0, sum = 0;
  const auto start = Clock::now();
  for (std::size_t s : t.starts) {
    char *cursor = buf + s;
    while (char *tok = split(&cursor)) {
      sum += static_cast<std::size_t>(tok - buf);
      ++n;
    }
  }
  const auto stop = Clock::now();
  g_sink = sum;
  if (n != t.tokens) {
    std::fprintf(stderr, "wrong number of tokens: %zu, expected %zu\n", n, t.tokens);
    std::exit(1);
  }
  return std::chrono::duration<double, std::nano>(stop - start).count();
}

struct Options {
  int rounds = 40;
  bool quick = false;
  const char *filter = "";
};

bool wanted(const Options &o, const std::string &cell) {
  return cell.find(o.filter) != std::string::npos;
}

void print(const std::string &cell, double ours, double peer, double units, const char *unit) {
  std::printf("%s\t%.4f\t%.3f\t%.3f\t%s\n", cell.c_str(), ours / peer, ours / units, peer / units,
              unit);
  std::fflush(stdout);
}

// Best of `rounds` alternating runs of each, the order swapped every round.
template <class A, class B>
void alternate(int rounds, A a, B b, double &best_a, double &best_b) {
  best_a = best_b = 1e300;
  for (int r = 0; r < rounds; ++r) {
    if (r % 2 == 0) {
      best_a = std::min(best_a, a());
      best_b = std::min(best_b, b());
    } else {
      best_b = std::min(best_b, b());
      best_a = std::min(best_a, a());
    }
  }
}

constexpr std::size_t kTextBytes = 64 * 1024;

// The grid: token length, text, delimiters, escape, line shape.
void grid(const Options &o) {
  const std::vector<std::size_t> lengths =
      o.quick ? std::vector<std::size_t>{1, 16, 256}
              : std::vector<std::size_t>{1, 2, 4, 8, 16, 32, 64, 128, 256, 1024, 4096};
  for (const bool long_line : {true, false})
    for (const std::size_t len : lengths)
      for (const shapes::Text text : {shapes::Text::letters, shapes::Text::prose})
        for (const std::string delim : {",", ",;:"})
          for (const int esc : {0, int{shapes::kEsc}}) {
            const std::string cell = std::string(long_line ? "long-line" : "short-lines") + "/" +
                                     shapes::text_name(text) + "/len" + std::to_string(len) +
                                     "/delims" + std::to_string(delim.size()) +
                                     (esc != 0 ? "/esc-absent" : "/esc0");
            if (!wanted(o, cell))
              continue;
            Text t;
            if (long_line) {
              const std::size_t tokens = std::max<std::size_t>(kTextBytes / (len + 1), 1);
              t.add_line(shapes::make_line(tokens, len, text, 0, delim), tokens);
            } else {
              const std::string line = shapes::make_line(16, len, text, 0, delim);
              do
                t.add_line(line, 16);
              while (t.pristine.size() < kTextBytes);
            }
            const char *d = delim.c_str();
            double ours, peer;
            alternate(
                o.rounds,
                [&] { return time_split(t, [&](char **s) { return stresep(s, d, esc); }); },
                [&] { return time_split(t, [&](char **s) { return strsep(s, d); }); }, ours, peer);
            print(cell, ours, peer, static_cast<double>(t.tokens), "ns/token");
          }
}

// Escape-rich short records, as a program reads them: copy the line into a
// buffer, split it, take each token's length; Boost tokenizes the line as it
// is and hands over each token as a string. The records-floor cell runs the
// same loop with the C library's strsep, which ignores the escapes (11 tokens
// a line, not 8): what the C library's own splitter costs there, against the
// same Boost, and against the plain definition (records-floor/plain).
// records-plain: the plain definition in the same loop.
void records(const Options &o) {
  const std::string line = "alpha%,1,beta,gamma%,2,delta,eps%%,zeta,eta%,3,theta";
  constexpr std::size_t kLines = 1000;
  std::vector<std::string> lines(kLines, line);
  char buf[256];
  // Copies each line, splits it with split, adds up the tokens' lengths.
  auto loop = [&](auto split, std::size_t tokens, std::size_t bytes) {
    return [&lines, &buf, split, tokens, bytes] {
      std::size_t total = 0, n = 0;
      const auto start = Clock::now();
      for (const std::string &l : lines) {
        std::memcpy(buf, l.c_str(), l.size() + 1);
        char *cursor = buf;
        while (char *tok = split(&cursor)) {
          total += std::strlen(tok);
          ++n;
        }
      }
      const auto stop = Clock::now();
      if (total != bytes || n != tokens) {
        std::fprintf(stderr, "records: %zu bytes in %zu tokens\n", total, n);
        std::exit(1);
      }
      return std::chrono::duration<double, std::nano>(stop - start).count();
    };
  };
  // With the escapes honoured: 8 tokens, less 4 escapes and 7 delimiters.
  const auto ours = loop([](char **s) { return stresep(s, ",", '%'); }, 8 * kLines,
                         kLines * (line.size() - 4 - 7));
  // Split at every comma: 11 tokens, less 10 delimiters.
  const auto floor =
      loop([](char **s) { return strsep(s, ","); }, 11 * kLines, kLines * (line.size() - 10));
  using Separator = boost::escaped_list_separator<char>;
  const Separator sep(std::string(1, '%'), ",", ""); // no quotes
  const std::size_t expect = kLines * (line.size() - 4 - 7);
  auto boost = [&] {
    std::size_t total = 0, n = 0;
    const auto start = Clock::now();
    for (const std::string &l : lines) {
      boost::tokenizer<Separator, std::string::const_iterator, std::string> tokens(l, sep);
      for (const std::string &tok : tokens) {
        total += tok.size();
        ++n;
      }
    }
    const auto stop = Clock::now();
    if (total != expect || n != 8 * kLines) {
      std::fprintf(stderr, "records (Boost): %zu bytes in %zu tokens\n", total, n);
      std::exit(1);
    }
    return std::chrono::duration<double, std::nano>(stop - start).count();
  };
  // The plain definition in the same loop.
  const auto plain = loop([](char **s) { return reference_stresep(s, ",", '%'); }, 8 * kLines,
                          kLines * (line.size() - 4 - 7));
  double a, b;
  if (wanted(o, "records/escape-rich")) {
    alternate(o.rounds, ours, boost, a, b);
    print("records/escape-rich", a, b, static_cast<double>(kLines), "ns/line");
  }
  if (wanted(o, "records-plain/escape-rich")) {
    alternate(o.rounds, ours, plain, a, b);
    print("records-plain/escape-rich", a, b, static_cast<double>(kLines), "ns/line");
  }
  if (wanted(o, "records-floor/strsep")) {
    alternate(o.rounds, floor, boost, a, b);
    print("records-floor/strsep", a, b, static_cast<double>(kLines), "ns/line");
  }
  if (wanted(o, "records-floor/plain")) {
    alternate(o.rounds, floor, plain, a, b);
    print("records-floor/plain", a, b, static_cast<double>(kLines), "ns/line");
  }
}

// The user loop over lines of 8 tokens of 4 to 64 bytes, one escaped
// delimiter each (or none: clean), one and three delimiters.
void user(const Options &o) {
  constexpr std::size_t kLines = 2000;
  const std::vector<std::string> delims =
      o.quick ? std::vector<std::string>{","} : std::vector<std::string>{",", ",;:"};
  const std::vector<std::size_t> lengths =
      o.quick ? std::vector<std::size_t>{4, 16}
              : std::vector<std::size_t>(std::begin(shapes::kUserLengths),
                                         std::end(shapes::kUserLengths));
  for (const std::string &delim : delims)
    for (const std::size_t len : lengths) {
      const std::string suffix =
          "/len" + std::to_string(len) + "/delims" + std::to_string(delim.size());
      const bool vs_plain = wanted(o, "user/escaped" + suffix);
      const bool vs_clean = wanted(o, "user/vs-clean" + suffix);
      const bool floor_plain = wanted(o, "user-floor/escaped" + suffix);
      const bool floor_clean = wanted(o, "user-floor/vs-clean" + suffix);
      if (!vs_plain && !vs_clean && !floor_plain && !floor_clean)
        continue;
      const char *const d = delim.c_str();
      // kLines runs of the user loop over the line, with or without its
      // escapes; with floor true, its floor (buf has the room).
      auto loop = [&](bool escaped, auto split, auto floor) {
        return [line = shapes::make_user_line(len, escaped, delim), split] {
          std::vector<char> buf(line.size() + 1 + shapes::kUserTokens);
          std::size_t total = 0, n = 0;
          const auto start = Clock::now();
          for (std::size_t i = 0; i < kLines; ++i)
            n += shapes::user_loop<decltype(floor)::value>(line.c_str(), line.size() + 1,
                                                           buf.data(), split, total);
          const auto stop = Clock::now();
          g_sink = total;
          if (n != kLines * shapes::kUserTokens) {
            std::fprintf(stderr, "user: %zu tokens\n", n);
            std::exit(1);
          }
          return std::chrono::duration<double, std::nano>(stop - start).count();
        };
      };
      const auto split = [d](char **s) { return stresep(s, d, shapes::kEsc); };
      const auto literal = [d](char **s) { return reference_stresep(s, d, shapes::kEsc); };
      const auto ours = loop(true, split, std::false_type{});
      const auto plain = loop(true, literal, std::false_type{});
      const auto clean = loop(false, split, std::false_type{});
      // The least an escaped token costs: the clean token and the move of the
      // rest (shapes::user_loop<true>).
      const auto floor = loop(false, split, std::true_type{});
      const double tokens = static_cast<double>(kLines * shapes::kUserTokens);
      auto cell = [&](bool on, const char *name, const auto &x, const auto &y) {
        if (!on)
          return;
        double a, b;
        alternate(o.rounds, x, y, a, b);
        print(name + suffix, a, b, tokens, "ns/token");
      };
      cell(vs_plain, "user/escaped", ours, plain);
      cell(vs_clean, "user/vs-clean", ours, clean);
      cell(floor_plain, "user-floor/escaped", floor, plain);
      cell(floor_clean, "user-floor/vs-clean", floor, clean);
    }
}

// One escape-free line of 64-byte tokens, an escape set: the time per byte
// should not grow with the line.
void line_lengths(const Options &o) {
  const std::vector<std::size_t> sizes =
      o.quick ? std::vector<std::size_t>{4, 1024} : std::vector<std::size_t>{4, 64, 1024, 16384};
  for (const std::size_t kib : sizes) {
    const std::string cell = "line-length/" + std::to_string(kib) + "KiB";
    if (!wanted(o, cell))
      continue;
    const std::size_t tokens = kib * 1024 / 65;
    Text t;
    t.add_line(shapes::make_line(tokens, 64, shapes::Text::letters, 0, ","), tokens);
    // Short lines repeat so that each run lasts about as long.
    while (t.pristine.size() < kTextBytes)
      t.add_line(shapes::make_line(tokens, 64, shapes::Text::letters, 0, ","), tokens);
    double ours, peer;
    const int rounds = kib >= 1024 ? std::max(3, o.rounds / 8) : o.rounds;
    alternate(
        rounds, [&] { return time_split(t, [&](char **s) { return stresep(s, ",", '%'); }); },
        [&] { return time_split(t, [&](char **s) { return strsep(s, ","); }); }, ours, peer);
    print(cell, ours, peer, static_cast<double>(t.pristine.size()), "ns/byte");
  }
}

} // namespace

int main(int argc, char **argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--quick") {
      o.quick = true;
      o.rounds = 6;
    } else if (a.rfind("--rounds=", 0) == 0)
      o.rounds = std::max(1, std::atoi(a.c_str() + 9));
    else if (a.rfind("--filter=", 0) == 0)
      o.filter = argv[i] + 9;
    else {
      std::fprintf(stderr, "usage: %s [--quick] [--rounds=N] [--filter=SUBSTRING]\n", argv[0]);
      return 2;
    }
  }
  grid(o);
  records(o);
  user(o);
  line_lengths(o);
  return 0;
}
