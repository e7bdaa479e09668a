// SPDX-License-Identifier: BSD-2-Clause
// Options: the command line, parsed the same way on every system (on Windows,
// from the UTF-16 arguments), and checked so that no combination writes
// fields that could not be read back.
#ifndef STRESEP_SPLIT_OPTIONS_HPP
#define STRESEP_SPLIT_OPTIONS_HPP

#include "reader.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace stresep_split {

enum class Format { kTokens, kFields, kJson };

// The fields chosen with -f (cut's LIST), or all of them.
class FieldList {
public:
  // Parses LIST: N, N-M, N- and -M, joined by commas or blanks. Returns "" or
  // what is wrong.
  std::string parse(std::string_view list);
  // Takes the complement of what parse() named; then prepares the search.
  void finish(bool complement);
  // The first chosen field after `field`, or 0 when there is none.
  std::size_t next_after(std::size_t field) const {
    const std::size_t f = field + 1;
    if (all_)
      return f;
    if (f <= 64 && (first64_ >> (f - 1) & 1) != 0)
      return f;
    if (f > last_)
      return 0;
    return next_slowly(f);
  }
  bool all() const { return all_; }

private:
  struct Range {
    std::size_t first, last;
  };
  std::size_t next_slowly(std::size_t f) const;
  std::vector<Range> ranges_; // sorted and apart, once finished
  bool complement_ = false;
  bool all_ = true;
  std::uint64_t first64_ = 0;   // bit N-1: field N (1 to 64) is chosen
  std::size_t last_ = SIZE_MAX; // no field after this one is chosen
};

struct Options {
  Syntax syntax;
  Format format = Format::kTokens;
  char out_end = '\n'; // ends an output record
  bool sample = false;
  bool only_delimited = false; // -s
  bool escaped_tokens = false; // --escaped: tokens escaped as -f writes fields
  FieldList fields;
  std::string out_delim;   // joins the fields with -f; empty: no field is joined
  std::string escaped;     // the bytes that a field written back is escaped for
  bool per_record = false; // write the output after each record
};

enum class Parsed { kRun, kHelp, kVersion, kUsageError };

// Parses the command line into opt and the files; a usage error is reported
// on standard error.
Parsed parse_options(int argc, char **argv, Options &opt, std::vector<const char *> &files);

// The text of --help and --version.
std::string help_text();
std::string version_text();

#ifdef _WIN32
// The arguments in UTF-8, from the UTF-16 that Windows keeps.
std::vector<std::string> utf8_arguments();
#endif

} // namespace stresep_split

#endif
