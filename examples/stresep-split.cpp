// SPDX-License-Identifier: BSD-2-Clause
// stresep-split: split each record of the input into tokens as stresep()
// does, or cut chosen fields out of it, escape-aware.
//
//   stresep-split [OPTION]... [FILE]...
//
// Reads the named files, or standard input, record by record (a record is a
// line, or with -z ends at a NUL byte), splits each at the bytes of DELIMS
// (default ",") honouring the escape byte ESC (default "\"; -e "" for none),
// and prints the tokens, one output record each. With -f, it prints the chosen
// fields of each record as one output record, joined by the output delimiter
// and escaped so that the output splits back into the same fields; with
// --json, one JSON array per record. -0 ends each output record with NUL
// instead of LF. --sample splits a built-in sample instead of any file. Exit
// status: 0; 1 if a file could not be read or written, a line held a NUL byte,
// or a field could not be written back; 2 for a usage error.
#include <stresep.hpp>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <getopt.h>
#include <stdio_ext.h>
#include <unistd.h>

#ifndef STRESEP_VERSION
#define STRESEP_VERSION "unknown"
#endif

namespace {

constexpr const char *kUsage = "Usage: stresep-split [OPTION]... [FILE]...\n";

constexpr const char *kHelp =
    "Split each record of the FILEs (standard input when there is none, or for\n"
    "\"-\") at the bytes of DELIMS, honouring the escape byte ESC, and print the\n"
    "tokens, each as one output record. A record is a line, or with -z ends at a\n"
    "NUL byte.\n"
    "\n"
    "  -d, --delimiters=DELIMS  delimiter bytes (default \",\"; \"\" keeps records\n"
    "                           whole); a byte that is also ESC is an escape\n"
    "  -e, --escape=ESC         escape byte (default \"\\\"; \"\" for none)\n"
    "  -f, --fields=LIST        print only these fields of each record, as one\n"
    "                           output record; LIST is N, N-M, N- or -M, joined by\n"
    "                           commas (\"1,3-4\"), numbered from 1; the fields come\n"
    "                           in input order, each once; give one -f only\n"
    "      --output-delimiter=C with -f, join the fields with the byte C (default:\n"
    "                           the first byte of DELIMS that is not ESC)\n"
    "      --json               print one JSON array of strings per record (of the\n"
    "                           chosen fields with -f), in valid UTF-8\n"
    "  -0, --null               end each output record with NUL, not LF\n"
    "  -z, --zero-terminated    records end with NUL, not LF, in the input and the\n"
    "                           output (as cut -z)\n"
    "      --sample             split a built-in sample, four CSV lines with\n"
    "                           escapes, instead of any FILE, with the same options\n"
    "  -h, --help               show this help and exit\n"
    "      --version            show the version and exit\n"
    "\n"
    "Options may come anywhere; \"--\" ends them. With -f, each field is escaped\n"
    "for DELIMS and the output delimiter, so the output splits back into the same\n"
    "fields; with -e \"\" a field that holds one of them cannot be, and is reported.\n"
    "Unlike cut, a record with no delimiter is one field (field 1), and a field\n"
    "that a record lacks is left out. Without -f or --json, the tokens of all\n"
    "records follow one another, one output record each; with them, each input\n"
    "record gives one output record, so -0 keeps records apart: a NUL ends each.\n"
    "A CR before the LF is not part of the last token. Without -z, a NUL byte\n"
    "ends a line early, and is reported.\n"
    "\n"
    "Exit status: 0 on success; 1 if a file could not be read or written, a line\n"
    "held a NUL byte or a field could not be written back; 2 for a usage error.\n";

// Escaped delimiters, a doubled escape, an empty field and a trailing escape.
constexpr const char *kSample = "name,city,notes\n"
                                "Ada,London\\, UK,counts \\\\ from 1\n"
                                "Bob,,no city given\n"
                                "Cy,\"Paris\\, FR\",ends with an escape\\\n";

enum class Format { kTokens, kFields, kJson };

// Fields chosen with -f: ranges of field numbers, from 1.
struct Range {
  std::size_t first, last;
};

struct Options {
  std::string delim = ",";
  int esc = '\\';
  Format format = Format::kTokens;
  char in_end = '\n';  // ends an input record
  char out_end = '\n'; // ends an output record
  bool sample = false;
  std::vector<Range> fields;  // empty: every token
  std::size_t last_field = 0; // the highest field chosen (SIZE_MAX: open-ended)
  char out_delim = ',';       // joins the fields with -f
  // With -f: escapes a field for the delimiters it is read back with.
  stresep_escaper escaper{"", 0};
  // Splits as stresep() does, without moving the rest of the record: a long
  // record with many escapes costs its length, not its length times its
  // escapes.
  stresep_splitter splitter{",", '\\'};
};

// Where a problem with the input is reported from.
struct Place {
  const char *file;
  std::size_t line = 0;
  bool failed = false; // something was reported: exit 1
};

void report(Place &at, const char *what) {
  std::fprintf(stderr, "stresep-split: %s:%zu: %s\n", at.file, at.line, what);
  at.failed = true;
}

// Parses cut's LIST syntax: N, N-M, N- and -M, joined by commas. Returns ""
// or what is wrong.
std::string parse_fields(std::string_view list, Options &opt) {
  if (list.empty())
    return "it is empty";
  for (std::string_view rest = list;;) {
    const std::size_t comma = rest.find(',');
    const std::string_view item = rest.substr(0, comma);
    const std::string quoted = "'" + std::string(item) + "'";
    // A field number: digits, from 1, that a size_t holds.
    std::string why;
    const auto number = [&](std::string_view digits, std::size_t &n) {
      if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        why = (item.empty() ? std::string("an empty item") : quoted + " is not a field") +
              ": use N, N-M, N- or -M";
        return false;
      }
      const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
      if (ec == std::errc::result_out_of_range || n == SIZE_MAX) {
        why = "field number '" + std::string(digits) + "' is too large";
        return false;
      }
      if (n == 0) {
        why = "fields are numbered from 1";
        return false;
      }
      return true;
    };
    Range r{1, SIZE_MAX};
    const std::size_t dash = item.find('-');
    if (item == "-") {
      return "'-' is not a field: use N, N-M, N- or -M";
    } else if (dash == std::string_view::npos) {
      if (!number(item, r.first))
        return why;
      r.last = r.first;
    } else {
      if ((dash > 0 && !number(item.substr(0, dash), r.first)) ||
          (dash + 1 < item.size() && !number(item.substr(dash + 1), r.last)))
        return why;
      if (r.first > r.last)
        return quoted + " is a decreasing range";
    }
    opt.fields.push_back(r);
    opt.last_field = std::max(opt.last_field, r.last);
    if (comma == std::string_view::npos)
      return "";
    rest = rest.substr(comma + 1);
  }
}

bool chosen(const Options &opt, std::size_t field) {
  return opt.fields.empty() ||
         std::any_of(opt.fields.begin(), opt.fields.end(),
                     [&](const Range &r) { return field >= r.first && field <= r.last; });
}

// The length of the valid UTF-8 sequence at s, or 0 if there is none.
std::size_t utf8_length(const unsigned char *s) {
  const unsigned c = s[0];
  if (c < 0x80)
    return 1;
  std::size_t n;
  unsigned max = 0xBF;      // the second byte's bounds: at most max,
  unsigned lead_min = 0x80; // and at least lead_min
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    lead_min = c == 0xE0 ? 0xA0 : 0x80; // no overlong forms
    max = c == 0xED ? 0x9F : 0xBF;      // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    lead_min = c == 0xF0 ? 0x90 : 0x80;
    max = c == 0xF4 ? 0x8F : 0xBF; // up to U+10FFFF
  } else {
    return 0;
  }
  unsigned min = lead_min;
  for (std::size_t i = 1; i < n; ++i, min = 0x80, max = 0xBF)
    if (s[i] < min || s[i] > max) // a NUL ends the string here too
      return 0;
  return n;
}

// Appends s to out as a JSON string, in valid UTF-8.
void append_json_string(std::string &out, const char *s) {
  out += '"';
  const auto *p = reinterpret_cast<const unsigned char *>(s);
  while (*p != '\0') {
    const unsigned c = *p;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++p;
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
      ++p;
    } else if (const std::size_t n = utf8_length(p); n > 0) {
      out.append(reinterpret_cast<const char *>(p), n);
      p += n;
    } else {
      out += "\xEF\xBF\xBD"; // U+FFFD for one byte that is not UTF-8
      ++p;
    }
  }
  out += '"';
}

// Writes out what the records before have gathered in `out`.
void flush(std::string &out) {
  std::fwrite(out.data(), 1, out.size(), stdout);
  out.clear();
}

// Splits one record, without its terminator, in place, and adds what it
// prints to `out`, which is written out in large blocks.
void split_record(char *record, std::size_t len, const Options &opt, Place &at, std::string &out) {
  if (opt.in_end == '\n' && len > 0 && record[len - 1] == '\r')
    record[len - 1] = '\0';
  char *cursor = record;
  bool first = true;
  if (opt.format == Format::kJson)
    out += '[';
  std::size_t field = 0;
  while (char *token = opt.splitter.next(&cursor)) {
    if (!chosen(opt, ++field))
      continue;
    switch (opt.format) {
    case Format::kTokens:
      out += token;
      out += opt.out_end;
      break;
    case Format::kFields:
      if (!first)
        out += opt.out_delim;
      if (!opt.escaper.append(out, token)) {
        report(at, "a field holds a delimiter and there is no escape: written as it is");
        out += token;
      }
      break;
    case Format::kJson:
      if (!first)
        out += ',';
      append_json_string(out, token);
      break;
    }
    first = false;
    if (field >= opt.last_field && !opt.fields.empty())
      break; // no later field is chosen
  }
  if (opt.format == Format::kJson)
    out += ']';
  if (opt.format != Format::kTokens)
    out += opt.out_end;
  if (out.size() >= std::size_t{1} << 16)
    flush(out);
}

// Reads the records of a file descriptor in large blocks, or of a string, and
// hands each out where it lies in the buffer, its terminator replaced by a
// NUL. A read returns what is there, so records from a pipe are split as they
// come.
class RecordReader {
public:
  RecordReader(int fd, char end) : fd_(fd), end_byte_(end), buf_(std::size_t{1} << 16) {}
  // The records of `text`, with no file.
  RecordReader(std::string_view text, char end)
      : fd_(-1), end_byte_(end), buf_(text.begin(), text.end()) {
    buf_.push_back('\0');
    end_ = text.size();
    eof_ = true;
  }

  // The next record and its length, and whether it holds a NUL byte; false at
  // the end, or on a read error (errno set, error() true).
  bool next(char *&record, std::size_t &len, bool &has_nul) {
    for (;;) {
      char *start = buf_.data() + begin_;
      auto *stop_at = static_cast<char *>(std::memchr(start, end_byte_, end_ - begin_));
      if (stop_at == nullptr && !eof_) {
        fill();
        continue;
      }
      if (stop_at == nullptr && begin_ == end_)
        return false;
      const std::size_t stop =
          stop_at != nullptr ? static_cast<std::size_t>(stop_at - buf_.data()) : end_;
      // NULs are looked for once per block, not once per record.
      if (!nul_known_ || nul_ < begin_) {
        nul_known_ = true;
        const void *nul = std::memchr(start, '\0', end_ - begin_);
        nul_ = nul != nullptr
                   ? static_cast<std::size_t>(static_cast<const char *>(nul) - buf_.data())
                   : end_;
      }
      has_nul = nul_ < stop;
      buf_[stop] = '\0'; // the terminator, or at the end the byte kept free for this
      record = start;
      len = stop - begin_;
      begin_ = stop_at != nullptr ? stop + 1 : end_;
      return true;
    }
  }
  bool error() const { return error_; }

private:
  // Moves the start of a record to the front and reads more after it.
  void fill() {
    std::memmove(buf_.data(), buf_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
    if (buf_.size() - end_ < 2)
      buf_.resize(buf_.size() * 2);
    ssize_t n;
    do
      n = read(fd_, buf_.data() + end_, buf_.size() - end_ - 1);
    while (n < 0 && errno == EINTR);
    if (n > 0)
      end_ += static_cast<std::size_t>(n);
    else
      eof_ = true, error_ = n < 0;
    nul_known_ = false;
  }

  int fd_;
  char end_byte_;
  std::vector<char> buf_;
  std::size_t begin_ = 0, end_ = 0;
  std::size_t nul_ = 0; // where the next NUL byte is, or end_, when nul_known_
  bool nul_known_ = false, eof_ = false, error_ = false;
};

// Splits every record that `reader` gives; false, with errno set, on a read
// error.
bool split_records(RecordReader &reader, const Options &opt, Place &at) {
  std::string out;
  char *record;
  std::size_t len;
  bool has_nul;
  while (reader.next(record, len, has_nul)) {
    ++at.line;
    if (has_nul) {
      report(at, "a NUL byte ends the line early: the rest of the line is left out");
      len = std::strlen(record);
    }
    split_record(record, len, opt, at, out);
  }
  flush(out);
  return !reader.error();
}

int usage_error(const std::string &message) {
  std::fprintf(stderr, "stresep-split: %s\nTry 'stresep-split --help' for more information.\n",
               message.c_str());
  return 2;
}

// How one byte is named in a message.
std::string quote_byte(char c) {
  char buf[8];
  const auto u = static_cast<unsigned char>(c);
  if (u >= 0x20 && u < 0x7F)
    std::snprintf(buf, sizeof buf, "'%c'", c);
  else
    std::snprintf(buf, sizeof buf, "0x%02X", u);
  return buf;
}

enum LongOnly { kOutputDelimiterOption = 256, kJsonOption, kSampleOption, kVersionOption };

// Parses the command line into opt; returns -1, or the exit status. `first`
// is then the index of the first file in argv.
int parse_options(int argc, char **argv, Options &opt, int &first) {
  static const option longs[] = {
      {"delimiters", required_argument, nullptr, 'd'},
      {"escape", required_argument, nullptr, 'e'},
      {"fields", required_argument, nullptr, 'f'},
      {"output-delimiter", required_argument, nullptr, kOutputDelimiterOption},
      {"json", no_argument, nullptr, kJsonOption},
      {"null", no_argument, nullptr, '0'},
      {"zero-terminated", no_argument, nullptr, 'z'},
      {"sample", no_argument, nullptr, kSampleOption},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, kVersionOption},
      {nullptr, 0, nullptr, 0},
  };
  opterr = 0; // the messages are ours
  bool fields_given = false;
  bool json = false;
  int out_delim = -1; // -1: from DELIMS
  for (;;) {
    const int c = getopt_long(argc, argv, ":d:e:f:0zh", longs, nullptr);
    if (c == -1)
      break;
    switch (c) {
    case 'd':
      opt.delim = optarg;
      break;
    case 'e':
      if (std::strlen(optarg) > 1)
        return usage_error("the escape must be one byte, or \"\" for none, not \"" +
                           std::string(optarg) + "\"");
      // As (char), the byte matches whether plain char is signed or not.
      opt.esc = *optarg == '\0' ? 0 : static_cast<char>(*optarg);
      break;
    case 'f':
      if (fields_given)
        return usage_error("only one field list may be given: join them in one, as in -f 1,3");
      fields_given = true;
      if (const std::string why = parse_fields(optarg, opt); !why.empty())
        return usage_error("invalid field list '" + std::string(optarg) + "': " + why);
      break;
    case kOutputDelimiterOption:
      if (std::strlen(optarg) != 1)
        return usage_error("the output delimiter must be one byte, not \"" + std::string(optarg) +
                           "\"");
      out_delim = static_cast<unsigned char>(*optarg);
      break;
    case kJsonOption:
      json = true;
      break;
    case '0':
      opt.out_end = '\0';
      break;
    case 'z':
      opt.in_end = opt.out_end = '\0';
      break;
    case kSampleOption:
      opt.sample = true;
      break;
    case 'h':
      std::printf("%s%s", kUsage, kHelp);
      return 0;
    case kVersionOption:
      std::printf("stresep-split (stresep) %s\nBSD 2-Clause licence: see the LICENSE file of the "
                  "source.\n",
                  STRESEP_VERSION);
      return 0;
    case ':':
      return usage_error("option '" + std::string(argv[optind - 1]) + "' needs an argument");
    default: { // '?'
      const std::string arg = argv[optind - 1];
      if (arg.substr(0, 2) != "--")
        return usage_error("unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'");
      if (optopt != 0) // a value given to a long option that takes none
        return usage_error("option '" + arg.substr(0, arg.find('=')) + "' takes no value");
      return usage_error("unknown option '" + arg + "'");
    }
    }
  }
  first = optind;
  if (opt.sample && first < argc)
    return usage_error("--sample reads no file, but '" + std::string(argv[first]) + "' was given");
  if (out_delim >= 0 && !fields_given)
    return usage_error("--output-delimiter needs -f");
  if (json)
    opt.format = Format::kJson;
  else if (fields_given)
    opt.format = Format::kFields;

  // A byte of DELIMS that is also the escape is always an escape, never a
  // delimiter: the output delimiter comes from the others.
  std::string delims;
  for (const char c : opt.delim)
    if (!(opt.esc != 0 && c == static_cast<char>(opt.esc)) && delims.find(c) == std::string::npos)
      delims += c;
  if (out_delim < 0 && !delims.empty())
    out_delim = static_cast<unsigned char>(delims[0]);
  if (opt.format == Format::kFields && out_delim >= 0) {
    opt.out_delim = static_cast<char>(out_delim);
    if (opt.esc != 0 && opt.out_delim == static_cast<char>(opt.esc))
      return usage_error("the output delimiter " + quote_byte(opt.out_delim) +
                         " is the escape: the fields could not be read back; choose another "
                         "with --output-delimiter or -e");
    // A field is escaped for the delimiters it is read back with.
    if (delims.find(opt.out_delim) == std::string::npos)
      delims += opt.out_delim;
  }
  opt.escaper = stresep_escaper(delims.c_str(), opt.esc);
  opt.splitter = stresep_splitter(opt.delim.c_str(), opt.esc);
  return -1;
}

} // namespace

int main(int argc, char **argv) {
  Options opt;
  int first = 0;
  if (const int status = parse_options(argc, argv, opt, first); status >= 0)
    return status;

  // One thread writes: stdio need not lock for each call.
  __fsetlocking(stdout, FSETLOCKING_BYCALLER);
  int status = 0;
  if (opt.sample) {
    std::string sample = kSample;
    std::replace(sample.begin(), sample.end(), '\n', opt.in_end);
    RecordReader reader(sample, opt.in_end);
    Place at{"sample"};
    split_records(reader, opt, at);
    status |= at.failed;
  } else {
    const char *const stdin_only[] = {"-"};
    const char *const *files = first < argc ? argv + first : stdin_only;
    const int count = first < argc ? argc - first : 1;
    for (int i = 0; i < count; ++i) {
      const bool is_stdin = std::strcmp(files[i], "-") == 0;
      const int fd = is_stdin ? STDIN_FILENO : open(files[i], O_RDONLY | O_CLOEXEC);
      Place at{is_stdin ? "standard input" : files[i]};
      bool ok = fd >= 0;
      if (ok) {
        RecordReader reader(fd, opt.in_end);
        ok = split_records(reader, opt, at);
      }
      if (!ok) {
        std::fprintf(stderr, "stresep-split: %s: %s\n", at.file, std::strerror(errno));
        status = 1;
      }
      status |= at.failed;
      if (fd >= 0 && !is_stdin)
        close(fd);
    }
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "stresep-split: write error: %s\n", std::strerror(errno));
    status = 1;
  }
  return status;
}
