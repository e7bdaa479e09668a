// SPDX-License-Identifier: BSD-2-Clause
// stresep against the routines a user would otherwise pick, measured side by
// side in one run: the C library's strsep (no escapes), strtok_r (merges runs
// of delimiters: a speed reference only), Boost's escaped_list_separator
// (copies each field into a std::string) and the routine's plain definition
// (a strlen of the rest per call, a move of the rest per escape).
//
// Every benchmark splits a workload of NUL-terminated lines to the end; the
// buffer is restored, untimed, between iterations. After the run, a table of
// ratios (our time / the peer's time, median of the repetitions) is printed
// and, with --report_dir=DIR, written to DIR/results.md with the chart data
// DIR/throughput.dat.
#include <stresep.h>

#include "support/reference_stresep.hpp"
#include "support/shapes.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <string.h>

#include <benchmark/benchmark.h>
#include <boost/tokenizer.hpp>

namespace {

// Lines of text, each NUL-terminated, in one buffer.
struct Workload {
  std::vector<char> pristine;
  std::vector<std::size_t> starts; // offset of each line
  std::size_t text_bytes = 0;      // bytes of the lines, without their NULs
  std::size_t tokens = 0;          // tokens the lines hold

  void add_line(const std::string &line, std::size_t line_tokens) {
    starts.push_back(pristine.size());
    pristine.insert(pristine.end(), line.begin(), line.end());
    pristine.push_back('\0');
    text_bytes += line.size();
    tokens += line_tokens;
  }
  // Repeats `line` until the workload holds at least `bytes` bytes.
  void fill(const std::string &line, std::size_t line_tokens, std::size_t bytes) {
    do
      add_line(line, line_tokens);
    while (pristine.size() < bytes);
  }
};

using Splitter = char *(*)(char **, const char *, int);

// Splits every line with a strsep-like routine.
template <Splitter split>
std::size_t split_lines(char *buf, const Workload &w, const char *delim, int esc) {
  std::size_t n = 0;
  for (std::size_t start : w.starts) {
    char *cursor = buf + start;
    while (char *tok = split(&cursor, delim, esc)) {
      benchmark::DoNotOptimize(tok);
      ++n;
    }
  }
  return n;
}

char *libc_strsep(char **s, const char *delim, int) {
  return strsep(s, delim);
}

std::size_t strtok_lines(char *buf, const Workload &w, const char *delim, int) {
  std::size_t n = 0;
  for (std::size_t start : w.starts) {
    char *save = nullptr;
    for (char *tok = strtok_r(buf + start, delim, &save); tok != nullptr;
         tok = strtok_r(nullptr, delim, &save)) {
      benchmark::DoNotOptimize(tok);
      ++n;
    }
  }
  return n;
}

std::size_t boost_lines(char *buf, const Workload &w, const char *delim, int esc) {
  using Separator = boost::escaped_list_separator<char>;
  const Separator sep(std::string(1, static_cast<char>(esc)), delim, ""); // no quotes
  std::size_t n = 0;
  for (std::size_t start : w.starts) {
    const char *line = buf + start;
    boost::tokenizer<Separator, const char *, std::string> tokens(line, line + std::strlen(line),
                                                                  sep);
    for (const std::string &tok : tokens) {
      benchmark::DoNotOptimize(tok.data());
      ++n;
    }
  }
  return n;
}

using Peer = std::size_t (*)(char *, const Workload &, const char *, int);

const std::map<std::string, Peer> kPeers = {
    {"stresep", split_lines<_stresep>},
    {"strsep", split_lines<libc_strsep>},
    {"strtok_r", strtok_lines},
    {"literal", split_lines<reference_stresep>},
    {"escaped_list_separator", boost_lines},
};

// What the reporter needs of each benchmark: the case it measures, which all
// the peers measured on it share.
struct Case {
  std::string group; // the table section
  std::string name;  // the case, shared by all peers measured on it
};
std::map<std::string, Case> g_cases; // by benchmark name

void register_case(const std::string &group, const std::string &name, std::shared_ptr<Workload> w,
                   const std::string &delim, int esc, const std::vector<std::string> &peers) {
  for (const std::string &peer : peers) {
    const std::string bench_name = group + "/" + name + "/" + peer;
    g_cases[bench_name] = {group, name};
    const Peer run = kPeers.at(peer);
    benchmark::RegisterBenchmark(bench_name.c_str(), [w, delim, esc, run](benchmark::State &state) {
      std::vector<char> buf = w->pristine;
      std::size_t tokens = 0;
      for (auto _ : state) {
        tokens = run(buf.data(), *w, delim.c_str(), esc);
        state.PauseTiming();
        std::memcpy(buf.data(), w->pristine.data(), buf.size());
        state.ResumeTiming();
      }
      if (tokens != w->tokens)
        state.SkipWithError("wrong number of tokens");
      state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * w->text_bytes));
      state.counters["tokens/s"] = benchmark::Counter(
          static_cast<double>(state.iterations() * w->tokens), benchmark::Counter::kIsRate);
    });
  }
}

using shapes::kEsc;
using shapes::Text;
constexpr std::size_t kWorkloadBytes = 1 << 20;

struct Mode {
  const char *name;
  int esc;
  std::size_t escapes; // escaped delimiters per token
  std::vector<std::string> peers;
};
const Mode kModes[] = {
    {"esc0", 0, 0, {"stresep", "strsep", "strtok_r"}},
    {"esc-absent", kEsc, 0, {"stresep", "strsep", "literal"}},
    {"esc-1", kEsc, 1, {"stresep", "literal"}},
    {"esc-16", kEsc, 16, {"stresep", "literal"}},
};

// Short lines of 16 tokens of one length, delimiters taken in turn from the
// set; prose with one and three delimiters, letters with all three sets.
void register_token_lengths() {
  for (std::size_t len : {1, 2, 8, 16, 32, 64, 256, 1024, 4096})
    for (const std::string delim : shapes::kDelimSets)
      for (const Text text : {Text::letters, Text::prose})
        for (const Mode &m : kModes) {
          if (m.escapes > len / 2 || (text == Text::prose && (delim.size() > 3 || m.escapes > 0)))
            continue;
          if (m.escapes > 0 && len != 8 && len != 64 && len != 1024 && len != 4096)
            continue;
          auto w = std::make_shared<Workload>();
          w->fill(shapes::make_line(16, len, text, m.escapes, delim), 16, kWorkloadBytes);
          register_case(std::string("tokens-") + m.name,
                        std::string(shapes::text_name(text)) + "/len" + std::to_string(len) +
                            "/delims" + std::to_string(delim.size()),
                        w, delim, m.esc, m.peers);
        }
}

// One line of 256 KiB: many tokens of one length, an escape set but absent.
void register_long_line() {
  for (std::size_t len : {2, 8, 16, 32, 64, 256, 1024})
    for (const std::string delim : {",", ",;:"})
      for (const Text text : {Text::letters, Text::prose}) {
        const std::size_t tokens = (256 * 1024) / (len + 1);
        auto w = std::make_shared<Workload>();
        w->add_line(shapes::make_line(tokens, len, text, 0, delim), tokens);
        register_case("long-line",
                      std::string(shapes::text_name(text)) + "/len" + std::to_string(len) +
                          "/delims" + std::to_string(delim.size()),
                      w, delim, kEsc, {"stresep", "strsep"});
      }
}

// One escape-free line of 64-byte tokens, from 4 KiB to 16 MiB: the time per
// byte should not grow with the line. The plain definition's does, so it is
// measured only up to 256 KiB.
void register_line_lengths() {
  for (std::size_t kib : {4, 16, 64, 256, 1024, 4096, 16384}) {
    std::string line;
    std::size_t tokens = 0;
    while (line.size() + 65 <= kib * 1024) {
      line += shapes::make_token(64, Text::letters, 0, ",");
      line += ',';
      ++tokens;
    }
    line += shapes::make_token(kib * 1024 - line.size(), Text::letters, 0, ",");
    auto w = std::make_shared<Workload>();
    w->fill(line, tokens + 1, std::max<std::size_t>(kWorkloadBytes, kib * 1024));
    std::vector<std::string> peers = {"stresep", "strsep"};
    if (kib <= 256)
      peers.push_back("literal");
    register_case("line-length", std::to_string(kib) + "KiB", w, ",", kEsc, peers);
  }
}

// One long token dense in escapes, from 1,000 escapes to 64,000, then a short
// one: the time per byte should not grow with the number of escapes. strsep,
// over the same line, ignores them.
void register_escape_runs() {
  for (std::size_t escapes : {1000, 4000, 16000, 64000})
    for (const std::string delim : {",", ",;:"}) {
      auto w = std::make_shared<Workload>();
      w->fill(shapes::make_escape_run(escapes) + delim[0] + "end", 2, kWorkloadBytes);
      register_case("escape-run",
                    "esc" + std::to_string(escapes) + "/delims" + std::to_string(delim.size()), w,
                    delim, kEsc, {"stresep", "strsep"});
    }
}

// Many short lines, one record each, as a log or CSV reader splits them.
void register_records() {
  auto plain = std::make_shared<Workload>();
  plain->fill("2026-12-22,GET,/index.html,200,5123,0.012,Mozilla/5.0 (X11; Linux),ok", 8,
              kWorkloadBytes);
  register_case("records", "csv/esc0", plain, ",", 0, {"stresep", "strsep", "strtok_r"});
  register_case("records", "csv/esc-absent", plain, ",", '\\', {"stresep", "strsep", "strtok_r"});
  auto escaped = std::make_shared<Workload>();
  escaped->fill("alpha%,1,beta,gamma%,2,delta,eps%%,zeta", 6, kWorkloadBytes);
  register_case("records", "escape-rich", escaped, ",", kEsc,
                {"stresep", "literal", "escaped_list_separator"});
}

// Keeps each benchmark's median (or only) time and throughput.
class Collector : public benchmark::ConsoleReporter {
public:
  struct Result {
    double ns = 0;
    double bytes_per_second = 0;
  };
  std::map<std::string, Result> results;
  int errors = 0;

  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &r : runs) {
      if (r.error_occurred) {
        ++errors;
        continue;
      }
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      const std::string name = r.run_name.str();
      if (!median && (r.run_type == Run::RT_Aggregate || r.repetitions > 1))
        continue;
      const auto bps = r.counters.find("bytes_per_second");
      results[name] = {r.GetAdjustedRealTime(), bps == r.counters.end() ? 0 : bps->second.value};
    }
  }
};

// Markdown: per case, our throughput and our time over each peer's.
std::string ratio_table(const Collector &c) {
  const std::vector<std::string> peers = {"strsep", "strtok_r", "literal",
                                          "escaped_list_separator"};
  std::ostringstream out;
  out << std::fixed << "| case | stresep MB/s |";
  for (const std::string &p : peers)
    out << " / " << p << " |";
  out << "\n|---|---:|";
  for (std::size_t i = 0; i < peers.size(); ++i)
    out << "---:|";
  out << "\n";
  std::set<std::string> seen;
  for (const auto &[bench, cs] : g_cases) {
    const std::string key = cs.group + "/" + cs.name;
    const auto ours = c.results.find(key + "/stresep");
    if (!seen.insert(key).second || ours == c.results.end())
      continue;
    out << "| " << key << " | " << std::setprecision(0) << ours->second.bytes_per_second / 1e6
        << " |" << std::setprecision(2);
    for (const std::string &p : peers) {
      const auto theirs = c.results.find(key + "/" + p);
      if (theirs != c.results.end())
        out << " " << ours->second.ns / theirs->second.ns;
      out << " |";
    }
    out << "\n";
  }
  return out.str();
}

// gnuplot data: token length, then MB/s of each routine, on escape-free
// input with one delimiter: esc 0, and an escape set for the plain
// definition and, in the last column, for stresep.
std::string chart_data(const Collector &c) {
  std::ostringstream out;
  out << std::fixed << std::setprecision(1)
      << "# len stresep strsep strtok_r literal stresep-esc-absent\n";
  for (int len : {1, 2, 8, 16, 32, 64, 256, 1024, 4096}) {
    const std::string esc0 = "tokens-esc0/letters/len" + std::to_string(len) + "/delims1/";
    const std::string absent = "tokens-esc-absent/letters/len" + std::to_string(len) + "/delims1/";
    out << len;
    for (const std::string &name : {esc0 + "stresep", esc0 + "strsep", esc0 + "strtok_r",
                                    absent + "literal", absent + "stresep"}) {
      const auto r = c.results.find(name);
      if (r == c.results.end())
        out << " NaN";
      else
        out << " " << r->second.bytes_per_second / 1e6;
    }
    out << "\n";
  }
  return out.str();
}

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  std::string report_dir;
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--report_dir=", 13) == 0)
      report_dir = argv[i] + 13;
    else
      return benchmark::ReportUnrecognizedArguments(argc, argv), 1;

  register_token_lengths();
  register_long_line();
  register_line_lengths();
  register_records();
  register_escape_runs();

  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  const std::string table = ratio_table(collector);
  std::printf("\nRatios: our time / the peer's time (below 1: we are faster)\n\n%s", table.c_str());
  if (!report_dir.empty()) {
    std::ofstream(report_dir + "/table.md") << table;
    std::ofstream(report_dir + "/throughput.dat") << chart_data(collector);
  }
  benchmark::Shutdown();
  if (collector.errors != 0) {
    std::fprintf(stderr, "%d benchmark runs failed\n", collector.errors);
    return 1;
  }
  return 0;
}
