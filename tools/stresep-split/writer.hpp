// SPDX-License-Identifier: BSD-2-Clause
// Choosing and writing fields: the chosen fields of each record, escaped so
// that they read back, or as JSON, into one output buffer written in blocks.
#ifndef STRESEP_SPLIT_WRITER_HPP
#define STRESEP_SPLIT_WRITER_HPP

#include "options.hpp"
#include "reader.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace stresep_split {

// Standard output, gathered and written in blocks of kBlock bytes, or after
// each record when it is a terminal; or, with no file descriptor, kept in a
// string. A write error is reported and ends the program with status 1.
class Output {
public:
  // Whole blocks, as stdio writes them: a pipe holds 64 KiB, and a write a
  // few bytes longer waits for the reader twice.
  static constexpr std::size_t kBlock = std::size_t{1} << 16;

  explicit Output(int fd) : fd_(fd) {}
  std::string &text() { return text_; }
  // Writes the whole blocks gathered, keeping the last `keep` bytes or more.
  void write_blocks(std::size_t keep = 0);
  void flush();

private:
  void write_out(std::size_t n);
  int fd_; // -1: kept in text_
  std::string text_;
};

// Where a problem with the input is reported from.
struct Place {
  const char *file;
  std::size_t line = 0;
  bool failed = false; // something was reported: exit 1
};

// Writes "stresep-split: TEXT" to standard error, after the output gathered.
void warn(Output &out, const std::string &text);

// Splits every record of `reader` and writes what options choose. Returns
// false on a read error (errno set). A note that -e '' wrote a field that
// does not read back is given once a run: `noted` keeps it.
bool cut_records(FieldReader &reader, const Options &opt, Output &out, Place &at, bool &noted);

// Appends s as a JSON string in valid UTF-8: each maximal subpart of an
// ill-formed sequence becomes one U+FFFD, as Unicode recommends.
// With `output`, its whole blocks are written as a long string goes, out
// being output's text.
void append_json_string(std::string &out, std::string_view s, Output *output = nullptr);

// The length of the valid UTF-8 sequence at the start of s, or 0.
std::size_t utf8_length(std::string_view s);

} // namespace stresep_split

#endif
