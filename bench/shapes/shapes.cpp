// SPDX-License-Identifier: BSD-2-Clause
// The shape-space benchmark's driver. One program holds four routines: the
// library's (shapes_lib: _stresep of the tree under test, renamed by
// bench/shapes/run.sh), a baseline build of another tree (shapes_base, when
// built with SHAPES_BASELINE=1), the plain definition, and a byte loop, the
// least a straightforward routine does. Each splits the same shapes:
//
//   - random ones, from a fixed seed: one call on a token of 1 B to 64 KiB,
//     of letters or of any bytes, with no escape or 1 to 4 (at the first
//     bytes, either side of 16, 32 and 64, the middle, the last byte or
//     anywhere; each escaping a delimiter, an escape or a letter; now and
//     then the escape 0xE9), 1 to 4 delimiters, then a rest of 0 to 64 KiB;
//   - the edges of that space;
//   - lines split whole, as a user's loop does: 4 tokens of L bytes each with
//     an escaped delimiter at byte p (or none, the escape set), and the
//     grid's lines of 8 short tokens with one escape each.
//
//   shapes list [quick]          index and name of every shape
//   shapes check                 every routine against the plain definition:
//                                each call's token and cursor and the buffer
//                                after it; names each routine's first
//                                difference on a shape, and exits 1 if any
//   shapes count [quick] R,...   for emulators: splits each shape with each
//                                routine R (lib, base, plain, loop), and
//                                with none, which returns at once, between
//                                two calls of shapes_boundary, after one
//                                empty pair; prints "shape routine" a region
//   shapes time [quick]          x86-64: nanoseconds a shape for each
//                                routine, the least of several batches, less
//                                a batch that only restores the buffer
#include "support/reference_stresep.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include <time.h>

#ifndef SHAPES_BASELINE
#define SHAPES_BASELINE 1
#endif

extern "C" char *shapes_lib(char **stringp, const char *delim, int esc);
#if SHAPES_BASELINE
extern "C" char *shapes_base(char **stringp, const char *delim, int esc);
#endif

// Marks where a counted region begins and ends: its instructions are told
// apart in the emulator's trace by its name.
extern "C" [[gnu::noinline]] void shapes_boundary() {
  asm volatile("" ::: "memory");
}

namespace {

using Routine = char *(*)(char **, const char *, int);

// The byte loop: each byte read once, the token compacted behind the read
// position, and the rest of the input moved once, with strlen and memmove,
// when escapes were removed. The k bytes in front of the entry terminator end
// up NUL, as the plain definition leaves them.
[[gnu::noinline]] char *byte_loop(char **stringp, const char *delim, int esc) {
  char *const tok = *stringp;
  if (tok == nullptr)
    return nullptr;
  char *r = tok, *w = tok;
  for (;; ++r, ++w) {
    if (esc != 0 && *r == esc) {
      if (*++r == '\0')
        break; // an escape before the terminator: dropped
    } else {
      const char *d = delim;
      while (*d != '\0' && *d != *r)
        ++d;
      if (*r == '\0' || *d != '\0')
        break;
    }
    *w = *r; // a byte of the token, or the byte an escape made literal
  }
  const std::size_t k = static_cast<std::size_t>(r - w);
  if (*r == '\0') {
    if (k != 0)
      std::memset(w, 0, k);
    *stringp = nullptr;
    return tok;
  }
  *w = '\0';
  if (k != 0) {
    const std::size_t n = std::strlen(r + 1) + 1;
    std::memmove(w + 1, r + 1, n);
    std::memset(w + 1 + n, 0, k - 1);
  }
  *stringp = w + 1;
  return tok;
}

// Returns at once: what the calling loop costs, to subtract.
[[gnu::noinline]] char *none(char **, const char *, int) {
  return nullptr;
}

[[gnu::noinline]] char *plain(char **stringp, const char *delim, int esc) {
  return reference_stresep(stringp, delim, esc);
}

struct Named {
  const char *name;
  Routine f;
};
const Named kRoutines[] = {
    {"lib", shapes_lib},
#if SHAPES_BASELINE
    {"base", shapes_base},
#endif
    {"plain", plain},
    {"loop", byte_loop},
};
const Named kNone = {"none", none};

// Read at run time, so that no call is inlined into the loop that times it.
Routine volatile g_routine;

constexpr char kEsc = '%';
constexpr char kHighEsc = static_cast<char>(0xe9);
constexpr std::size_t kMaxBytes = 64 * 1024;
constexpr std::size_t kAll = ~std::size_t{0};
const char kDelims[] = ",;:|";

struct Shape {
  std::string name;
  std::string input; // without its terminator
  std::string delim;
  int esc = kEsc;
  std::size_t calls = 1; // kAll: until the cursor is null
  bool quick = false;    // in the small set too
};

// splitmix64: the same numbers from every compiler and C++ library.
struct Rng {
  std::uint64_t s;
  std::uint64_t next() {
    std::uint64_t z = (s += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
  }
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
  // 1 to 2^max_log2, about as many of each power of two.
  std::size_t log_uniform(unsigned max_log2) {
    const std::size_t lo = std::size_t{1} << below(max_log2 + 1);
    return std::min(lo + below(lo), std::size_t{1} << max_log2);
  }
};

// n bytes of letters.
std::string letters(Rng &rng, std::size_t n) {
  std::string s(n, 'a');
  for (char &c : s)
    c = static_cast<char>('a' + rng.below(26));
  return s;
}

// n bytes of any value but NUL, the set's delimiters and the escape: bytes
// above 0x7F too, which compare below 0 where plain char is signed.
std::string any_bytes(Rng &rng, std::size_t n, const std::string &delim, char esc) {
  std::string s(n, 'a');
  for (char &c : s)
    do
      c = static_cast<char>(1 + rng.below(255));
    while (c == esc || delim.find(c) != std::string::npos);
  return s;
}

// A rest of n bytes: words of letters between the set's delimiters, an escape
// now and then.
std::string rest_text(Rng &rng, std::size_t n, const std::string &delim) {
  std::string s = letters(rng, n);
  for (std::size_t i = rng.below(8); i < n; i += 1 + rng.below(12))
    s[i] = rng.below(8) == 0 ? kEsc : delim[rng.below(delim.size())];
  return s;
}

// One escape of a token: at byte at, before a delimiter ('d'), an escape
// ('e', a doubled escape) or a letter ('l').
struct Escape {
  std::size_t at;
  char kind;
};

// The token of len bytes, letters or (bytes) any_bytes, with those escapes
// (sorted, two bytes apart).
std::string make_token(Rng &rng, std::size_t len, const std::vector<Escape> &escapes,
                       const std::string &delim, char esc = kEsc, bool bytes = false) {
  std::string tok = bytes ? any_bytes(rng, len, delim, esc) : letters(rng, len);
  for (const Escape &e : escapes) {
    tok[e.at] = esc;
    tok[e.at + 1] = e.kind == 'd' ? delim[rng.below(delim.size())] : e.kind == 'e' ? esc : 'q';
  }
  return tok;
}

std::string escapes_name(const std::vector<Escape> &escapes) {
  std::string s;
  for (const Escape &e : escapes)
    s += "-e" + std::to_string(e.at) + e.kind;
  return s;
}

// Where a random escape goes in a token of len bytes.
std::size_t escape_at(Rng &rng, std::size_t len) {
  const std::size_t last = len - 2; // the escaped byte is the token's last
  std::size_t at;
  switch (rng.below(7)) {
  case 0:
    at = rng.below(4); // the first bytes
    break;
  case 1:
  case 2:
  case 3: {
    const std::size_t edge[] = {16, 32, 64};
    at = edge[rng.below(3)] - 2 + rng.below(4); // either side of 16, 32, 64
    break;
  }
  case 4:
    at = len / 2;
    break;
  case 5:
    at = last;
    break;
  default:
    at = rng.below(last + 1);
    break;
  }
  return std::min(at, last);
}

void add_random(std::vector<Shape> &shapes, std::size_t count) {
  Rng rng{20270102};
  for (std::size_t i = 0; i < count; ++i) {
    Shape s;
    s.quick = i % 8 == 0;
    s.delim.assign(kDelims, 1 + rng.below(4));
    const std::size_t len = rng.log_uniform(16);
    std::vector<Escape> escapes;
    const std::size_t wanted = len >= 2 ? rng.below(5) : 0;
    for (std::size_t k = 0; k < wanted; ++k) {
      const char kinds[] = {'d', 'd', 'e', 'l'};
      escapes.push_back({escape_at(rng, len), kinds[rng.below(4)]});
    }
    std::sort(escapes.begin(), escapes.end(),
              [](const Escape &a, const Escape &b) { return a.at < b.at; });
    // Two bytes each: a later escape that overlaps one before it goes.
    std::vector<Escape> kept;
    for (const Escape &e : escapes)
      if (kept.empty() || e.at >= kept.back().at + 2)
        kept.push_back(e);
    if (kept.empty() && rng.below(8) == 0)
      s.esc = 0;
    // Now and then the escape is a byte above 0x7F (given as plain char
    // widened, as the caller must), and the token's bytes take any value.
    const char esc = !kept.empty() && rng.below(6) == 0 ? kHighEsc : kEsc;
    if (s.esc != 0)
      s.esc = esc;
    const bool bytes = rng.below(4) == 0;
    // The rest: none (the token ends the input, or a delimiter ends it with
    // nothing after), or 1 B to 64 KiB.
    const std::size_t end = rng.below(8);
    const std::size_t rest = end < 2 ? 0 : rng.log_uniform(16);
    s.input = make_token(rng, len, kept, s.delim, esc, bytes);
    std::string tail;
    if (end == 0)
      tail = "-end";
    else {
      s.input += s.delim[rng.below(s.delim.size())];
      s.input += rest_text(rng, rest, s.delim);
      tail = "-r" + std::to_string(rest);
    }
    s.name = "t" + std::to_string(len) + (bytes ? "-b" : "") + escapes_name(kept) +
             (s.esc == 0        ? "-x0"
              : esc == kHighEsc ? "-xe9"
                                : "") +
             "-d" + std::to_string(s.delim.size()) + tail;
    shapes.push_back(std::move(s));
  }
}

void add_edges(std::vector<Shape> &shapes) {
  Rng rng{42};
  const auto add = [&](std::string name, std::string input, std::size_t calls = 1, int esc = kEsc) {
    Shape s;
    s.name = std::move(name);
    s.input = std::move(input);
    s.delim = ",";
    s.esc = esc;
    s.calls = calls;
    s.quick = true;
    shapes.push_back(std::move(s));
  };
  add("edge-empty", "");
  add("edge-delim", ",");
  add("edge-delims", std::string(64, ','), kAll);
  add("edge-esc", "%");
  add("edge-esc-delim", "%,");
  add("edge-esc-esc", "%%");
  add("edge-t1-end", "a");
  add("edge-t2-trailing-esc", "a%");
  const std::string big = letters(rng, kMaxBytes), rest = rest_text(rng, kMaxBytes, ",");
  add("edge-t65536-end", big);
  add("edge-t65536-x0-end", big, 1, 0);
  add("edge-t65536-r65536", big + "," + rest);
  add("edge-t65536-trailing-esc", big + "%");
  add("edge-t65536-e0d-r65536", "%," + big.substr(2) + "," + rest);
  add("edge-t65536-e65534d-r65536", big.substr(2) + "%,," + rest);
  add("edge-t8-e0d-e2d-e4d-e6d-r65536", "%,%,%,%,," + rest);
  add("edge-t1-r65536", "a," + rest);
  add("edge-t1-r65536-all", "a," + rest, kAll);
  add("edge-t64-doubled-x32-r1024", std::string(64, '%') + "," + rest.substr(0, 1024));
  add("edge-t4096-e-every-16-r4096", [&] {
    std::string t = letters(rng, 4096);
    for (std::size_t i = 0; i < t.size(); i += 16)
      t[i] = kEsc, t[i + 1] = ',';
    return t + "," + rest.substr(0, 4096);
  }());
}

// Lines of `tokens` tokens of len bytes, each with an escaped delimiter at
// byte at (or, at == kAll, none), split whole.
void add_line(std::vector<Shape> &shapes, std::size_t tokens, std::size_t len, std::size_t at,
              std::size_t delims, bool quick, const char *prefix) {
  Rng rng{len * 131 + at};
  Shape s;
  s.delim.assign(kDelims, delims);
  s.calls = kAll;
  s.quick = quick;
  for (std::size_t t = 0; t < tokens; ++t) {
    if (t > 0)
      s.input += s.delim[t % s.delim.size()];
    std::vector<Escape> e;
    if (at != kAll)
      e.push_back({at, 'd'});
    s.input += make_token(rng, len, e, s.delim);
  }
  s.name = std::string(prefix) + std::to_string(tokens) + "x" + std::to_string(len) +
           (at == kAll ? std::string("-clean") : "-p" + std::to_string(at)) + "-d" +
           std::to_string(delims);
  shapes.push_back(std::move(s));
}

void add_lines(std::vector<Shape> &shapes) {
  for (std::size_t len : {4, 16, 64, 256, 1024, 4096})
    for (std::size_t delims : {1, 3}) {
      std::vector<std::size_t> ats = {kAll, 0, 1, 7, 15, 16, 31, 32, 40, 63, 64, len / 2, len - 2};
      std::sort(ats.begin(), ats.end());
      ats.erase(std::unique(ats.begin(), ats.end()), ats.end());
      for (std::size_t at : ats)
        if (at == kAll || at <= len - 2) {
          const bool quick = delims == 1 && (len == 16 || len == 256 || len == 4096) &&
                             (at == kAll || at == 0 || at == 15 || at == 40);
          add_line(shapes, 4, len, at, delims, quick, "line");
        }
    }
  // The grid's user lines: 8 tokens, the escape in the middle of each.
  for (std::size_t len : {4, 8, 16, 32, 64})
    for (std::size_t delims : {1, 3}) {
      add_line(shapes, 8, len, len / 2 & ~std::size_t{1}, delims, len == 64 && delims == 1, "user");
      add_line(shapes, 8, len, kAll, delims, false, "user");
    }
}

std::vector<Shape> all_shapes(bool quick) {
  std::vector<Shape> shapes;
  add_edges(shapes);
  add_lines(shapes);
  add_random(shapes, 256);
  // A random shape drawn twice is kept once.
  std::vector<std::string> seen;
  std::vector<Shape> kept;
  for (Shape &s : shapes)
    if (std::find(seen.begin(), seen.end(), s.name) == seen.end()) {
      seen.push_back(s.name);
      kept.push_back(std::move(s));
    }
  shapes = std::move(kept);
  if (quick)
    shapes.erase(
        std::remove_if(shapes.begin(), shapes.end(), [](const Shape &s) { return !s.quick; }),
        shapes.end());
  return shapes;
}

// The buffer a shape is split in: its input and terminator.
struct Buffer {
  std::vector<char> bytes;
  explicit Buffer(const Shape &s) : bytes(s.input.begin(), s.input.end()) { bytes.push_back('\0'); }
  void reset(const Shape &s) { std::memcpy(bytes.data(), s.input.c_str(), s.input.size() + 1); }
};

// Splits the shape in buf: its calls, or until the cursor is null.
[[gnu::noinline]] std::size_t split(const Shape &s, char *buf, Routine f) {
  char *cursor = buf;
  std::size_t n = 0;
  while (n != s.calls && f(&cursor, s.delim.c_str(), s.esc) != nullptr)
    ++n;
  return n;
}

int check(const std::vector<Shape> &shapes) {
  std::size_t bad = 0;
  for (const Shape &s : shapes) {
    Buffer want(s);
    for (const Named &r : kRoutines) {
      Buffer got(s);
      want.reset(s);
      char *wc = want.bytes.data(), *gc = got.bytes.data();
      for (std::size_t call = 0; call != s.calls; ++call) {
        char *const wt = plain(&wc, s.delim.c_str(), s.esc);
        char *const gt = r.f(&gc, s.delim.c_str(), s.esc);
        const auto at = [](const Buffer &b, const char *p) {
          return p == nullptr ? -1L : static_cast<long>(p - b.bytes.data());
        };
        if (at(want, wt) != at(got, gt) || at(want, wc) != at(got, gc) || want.bytes != got.bytes) {
          std::fprintf(stderr,
                       "%s: %s differs from the plain definition at call %zu: token %ld, not "
                       "%ld; cursor %ld, not %ld; buffer %s\n",
                       s.name.c_str(), r.name, call + 1, at(got, gt), at(want, wt), at(got, gc),
                       at(want, wc), want.bytes == got.bytes ? "the same" : "differs");
          ++bad;
          break;
        }
        if (wt == nullptr)
          break;
      }
    }
  }
  if (bad != 0)
    return 1;
  std::printf("every routine split each of %zu shapes as the plain definition does\n",
              shapes.size());
  return 0;
}

int count(const std::vector<Shape> &shapes, const std::string &names) {
  std::vector<const Named *> routines = {&kNone};
  for (std::size_t at = 0; at <= names.size();) {
    std::size_t end = names.find(',', at);
    if (end == std::string::npos)
      end = names.size();
    const std::string name = names.substr(at, end - at);
    const Named *r = nullptr;
    for (const Named &n : kRoutines)
      if (name == n.name)
        r = &n;
    if (r == nullptr) {
      std::fprintf(stderr, "no routine %s in this build\n", name.c_str());
      return 2;
    }
    routines.push_back(r);
    at = end + 1;
  }
  shapes_boundary();
  shapes_boundary();
  std::printf("- empty\n");
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    Buffer buf(shapes[i]);
    for (const Named *r : routines) {
      buf.reset(shapes[i]);
      g_routine = r->f;
      const Routine f = g_routine;
      shapes_boundary();
      split(shapes[i], buf.bytes.data(), f);
      shapes_boundary();
      std::printf("%s %s\n", shapes[i].name.c_str(), r->name);
    }
  }
  return 0;
}

double now_ns() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

int time_all(const std::vector<Shape> &shapes) {
  std::printf("shape");
  for (const Named &r : kRoutines)
    std::printf("\t%s", r.name);
  std::printf("\n");
  constexpr int kBatches = 9;
  for (const Shape &s : shapes) {
    Buffer buf(s);
    // What the calls change, the least that a repetition restores.
    split(s, buf.bytes.data(), plain);
    std::size_t lo = 0, hi = buf.bytes.size();
    while (lo < hi && buf.bytes[lo] == s.input.c_str()[lo])
      ++lo;
    while (hi > lo && buf.bytes[hi - 1] == s.input.c_str()[hi - 1])
      --hi;
    const auto batch = [&](Routine f, std::size_t reps) {
      char *const b = buf.bytes.data();
      const double t0 = now_ns();
      for (std::size_t i = 0; i < reps; ++i) {
        std::memcpy(b + lo, s.input.c_str() + lo, hi - lo);
        if (f != nullptr)
          split(s, b, f);
      }
      return (now_ns() - t0) / static_cast<double>(reps);
    };
    // Enough repetitions for a batch of about 200 us.
    std::size_t reps = 1;
    while (batch(plain, reps) * static_cast<double>(reps) < 2e5 && reps < (1u << 24))
      reps *= 2;
    std::vector<double> best(std::size(kRoutines) + 1, 1e300);
    for (int b = 0; b < kBatches; ++b) {
      for (std::size_t r = 0; r <= std::size(kRoutines); ++r) {
        g_routine = r == 0 ? nullptr : kRoutines[r - 1].f;
        best[r] = std::min(best[r], batch(g_routine, reps));
      }
    }
    std::printf("%s", s.name.c_str());
    for (std::size_t r = 1; r <= std::size(kRoutines); ++r)
      std::printf("\t%.2f", std::max(best[r] - best[0], 0.01));
    std::printf("\n");
  }
  return 0;
}

int usage() {
  std::fputs("usage: shapes list|check|time [quick]\n       shapes count [quick] ROUTINE,...\n",
             stderr);
  return 2;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 2)
    return usage();
  const std::string mode = argv[1];
  int arg = 2;
  const bool quick = argc > arg && std::string(argv[arg]) == "quick";
  arg += quick;
  const std::vector<Shape> shapes = all_shapes(quick);
  if (mode == "list" && argc == arg) {
    for (std::size_t i = 0; i < shapes.size(); ++i)
      std::printf("%zu %s\n", i, shapes[i].name.c_str());
    return 0;
  }
  if (mode == "check" && argc == arg)
    return check(shapes);
  if (mode == "count" && argc == arg + 1)
    return count(shapes, argv[arg]);
  if (mode == "time" && argc == arg)
    return time_all(shapes);
  return usage();
}
