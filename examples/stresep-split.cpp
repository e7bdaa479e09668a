// SPDX-License-Identifier: BSD-2-Clause
// stresep-split: split each line of the input into tokens with stresep(), or
// cut chosen fields out of it, escape-aware.
//
//   stresep-split [-d DELIMS] [-e ESC] [-f LIST [--output-delimiter=C]]
//                 [-0 | --json] [--sample] [FILE...]
//
// Reads the named files, or standard input, line by line, splits each line at
// the bytes of DELIMS (default ",") honouring the escape byte ESC (default
// "\"; -e "" for none), and prints the tokens one per line, NUL-terminated
// with -0, or as one JSON array per input line with --json. With -f, it prints
// the chosen fields of each line, joined by the output delimiter and escaped
// so that the output splits back into the same fields. With --sample, or with
// no files while standard input is a terminal, it splits a built-in sample
// instead. Exit status: 0; 1 if a file could not be read or written, a line
// held a NUL byte, or a field could not be written back; 2 for a usage error.
#include <stresep.h>
#include <stresep.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <stdio_ext.h>
#include <unistd.h>

namespace {

constexpr const char *kUsage = "usage: stresep-split [-d DELIMS] [-e ESC] [-f LIST "
                               "[--output-delimiter=C]] [-0 | --json] [--sample] [FILE...]\n";

constexpr const char *kHelp =
    "Splits each line of the FILEs (or of standard input; \"-\" names it too) at\n"
    "the bytes of DELIMS, honouring the escape byte ESC, and prints the tokens.\n"
    "\n"
    "  -d DELIMS  delimiter bytes (default \",\"; \"\" keeps each line whole)\n"
    "  -e ESC     escape byte (default \"\\\"; \"\" for none)\n"
    "  -f LIST    print only these fields, numbered from 1: N, N-M, N-, -M, joined\n"
    "             by commas (\"1,3-4\"); in input order, each once, one line per line\n"
    "  --output-delimiter=C\n"
    "             join the fields with the byte C (default: the first of DELIMS)\n"
    "  -0         end each token (or each chosen field) with a NUL byte\n"
    "  --json     print one JSON array of strings per line (of the chosen fields)\n"
    "  --sample   split a built-in sample (also the default on a terminal)\n"
    "  -h, --help show this help\n"
    "\n"
    "With -f, each field is escaped, so the output splits back into the same fields\n"
    "with the same options; with -e \"\" a field that holds a delimiter cannot be, and\n"
    "is reported. Unlike cut, a line with no delimiter is one field (field 1), and a\n"
    "field that a line lacks is left out. --json prints valid UTF-8: a byte that is\n"
    "not part of valid UTF-8 becomes U+FFFD. A CR before the LF is not part of the\n"
    "last token. A NUL byte ends a line, and is reported.\n"
    "Exit status: 0 on success; 1 if a file could not be read, a line held a NUL\n"
    "byte or a field could not be written back; 2 for a usage error.\n";

// Escaped delimiters, a doubled escape and an empty field.
constexpr const char *kSample = "name,city,notes\n"
                                "Ada,London\\, UK,counts \\\\ from 1\n"
                                "Bob,,no city given\n"
                                "Cy,\"Paris\\, FR\",ends with an escape\\\n";

enum class Format { kLines, kNul, kJson };

// Fields chosen with -f: ranges of field numbers, from 1.
struct Range {
  std::size_t first, last;
};

struct Options {
  std::string delim = ",";
  int esc = '\\';
  Format format = Format::kLines;
  bool sample = false;
  bool format_given = false;
  std::vector<Range> fields;  // empty: every token
  std::size_t last_field = 0; // the highest field chosen (SIZE_MAX: open-ended)
  int out_delim = -1;         // -1: the first byte of delim
  // With -f: escapes a field for the delimiters it is read back with.
  stresep_escaper escaper{"", 0};
  // Splits as stresep() does, without moving the rest of the line: a long line
  // with many escapes costs its length, not its length times its escapes.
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

// Parses cut's LIST syntax: N, N-M, N-, -M, joined by commas.
bool parse_fields(std::string_view list, Options &opt) {
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    const std::string_view item = list.substr(0, comma);
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    if (comma != std::string_view::npos && list.empty())
      return false;
    const auto number = [](std::string_view digits, std::size_t &n) {
      if (digits.empty() || digits.size() > 9 ||
          digits.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
      n = std::stoul(std::string(digits));
      return n > 0;
    };
    Range r{1, SIZE_MAX};
    const std::size_t dash = item.find('-');
    if (dash == std::string_view::npos) {
      if (!number(item, r.first))
        return false;
      r.last = r.first;
    } else {
      if (item.size() == 1 || (dash > 0 && !number(item.substr(0, dash), r.first)) ||
          (dash + 1 < item.size() && !number(item.substr(dash + 1), r.last)) || r.first > r.last)
        return false;
    }
    opt.fields.push_back(r);
    opt.last_field = std::max(opt.last_field, r.last);
  }
  return !opt.fields.empty();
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

// Prints s as a JSON string, in valid UTF-8.
void print_json_string(const char *s) {
  std::putchar('"');
  const auto *p = reinterpret_cast<const unsigned char *>(s);
  while (*p != '\0') {
    const unsigned c = *p;
    if (c == '"' || c == '\\') {
      std::printf("\\%c", c);
      ++p;
    } else if (c < 0x20) {
      std::printf("\\u%04x", c);
      ++p;
    } else if (const std::size_t n = utf8_length(p); n > 0) {
      std::fwrite(p, 1, n, stdout);
      p += n;
    } else {
      std::fputs("\xEF\xBF\xBD", stdout); // U+FFFD for one byte that is not UTF-8
      ++p;
    }
  }
  std::putchar('"');
}

// Writes out what the cut fields of the lines before have gathered in `joined`.
void flush(std::string &joined) {
  std::fwrite(joined.data(), 1, joined.size(), stdout);
  joined.clear();
}

// Splits one line, without its LF, in place, and prints its tokens; or adds
// the chosen fields to `joined`, written out in large blocks.
void split_line(char *line, std::size_t len, const Options &opt, Place &at, std::string &joined) {
  if (len > 0 && line[len - 1] == '\r')
    line[len - 1] = '\0';
  char *cursor = line;
  const char *sep = "";
  const bool cutting = !opt.fields.empty();
  if (opt.format == Format::kJson)
    std::putchar('[');
  std::size_t field = 0;
  while (char *token = opt.splitter.next(&cursor)) {
    if (!chosen(opt, ++field))
      continue;
    switch (opt.format) {
    case Format::kLines:
      if (!cutting) {
        std::fputs(token, stdout);
        std::putchar('\n');
        break;
      }
      if (*sep != '\0') // not the first field printed
        joined += static_cast<char>(opt.out_delim);
      sep = ",";
      if (!opt.escaper.append(joined, token)) {
        report(at, "a field holds a delimiter and there is no escape: written as it is");
        joined += token;
      }
      break;
    case Format::kNul:
      std::fputs(token, stdout);
      std::putchar('\0');
      break;
    case Format::kJson:
      std::fputs(sep, stdout);
      print_json_string(token);
      sep = ",";
      break;
    }
    if (field >= opt.last_field && cutting)
      break; // no later field is chosen
  }
  if (opt.format == Format::kJson)
    std::fputs("]\n", stdout);
  else if (cutting && opt.format == Format::kLines) {
    joined += '\n';
    if (joined.size() >= std::size_t{1} << 16)
      flush(joined);
  }
}

// Reads the lines of a file descriptor in large blocks and hands each out
// where it lies in the buffer, its LF replaced by a NUL. A read returns what
// is there, so lines from a pipe are split as they come.
class LineReader {
public:
  explicit LineReader(int fd) : fd_(fd), buf_(std::size_t{1} << 16) {}

  // The next line and its length, and whether it holds a NUL byte; false at
  // the end, or on a read error (errno set, error() true).
  bool next(char *&line, std::size_t &len, bool &has_nul) {
    for (;;) {
      char *start = buf_.data() + begin_;
      auto *lf = static_cast<char *>(std::memchr(start, '\n', end_ - begin_));
      if (lf == nullptr && !eof_) {
        fill();
        continue;
      }
      if (lf == nullptr && begin_ == end_)
        return false;
      const std::size_t stop = lf != nullptr ? static_cast<std::size_t>(lf - buf_.data()) : end_;
      // NULs are looked for once per block, not once per line.
      if (!nul_known_ || nul_ < begin_) {
        nul_known_ = true;
        const void *nul = std::memchr(start, '\0', end_ - begin_);
        nul_ = nul != nullptr
                   ? static_cast<std::size_t>(static_cast<const char *>(nul) - buf_.data())
                   : end_;
      }
      has_nul = nul_ < stop;
      buf_[stop] = '\0'; // the LF, or at the end the byte kept free for this
      line = start;
      len = stop - begin_;
      begin_ = lf != nullptr ? stop + 1 : end_;
      return true;
    }
  }
  bool error() const { return error_; }

private:
  // Moves the start of a line to the front and reads more after it.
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
  std::vector<char> buf_;
  std::size_t begin_ = 0, end_ = 0;
  std::size_t nul_ = 0; // where the next NUL byte is, or end_, when nul_known_
  bool nul_known_ = false, eof_ = false, error_ = false;
};

// Splits every line of `fd`; false, with errno set, on a read error.
bool split_stream(int fd, const Options &opt, Place &at) {
  LineReader reader(fd);
  std::string joined;
  char *line;
  std::size_t len;
  bool has_nul;
  while (reader.next(line, len, has_nul)) {
    ++at.line;
    if (has_nul) {
      report(at, "a NUL byte ends the line early: the rest of the line is left out");
      len = std::strlen(line);
    }
    split_line(line, len, opt, at, joined);
  }
  flush(joined);
  return !reader.error();
}

void show_sample(const Options &opt) {
  std::printf("Splitting a sample at \"%s\" with escape ", opt.delim.c_str());
  if (opt.esc == 0)
    std::printf("none");
  else
    std::printf("'%c'", opt.esc);
  std::printf(". Each input line follows \">\", then its tokens%s.\n",
              opt.format == Format::kLines ? ", one per line in [brackets]" : "");
  const std::string_view sample = kSample;
  for (std::size_t start = 0; start < sample.size();) {
    const std::size_t end = sample.find('\n', start);
    std::string line(sample.substr(start, end - start));
    start = end + 1;
    std::printf("\n> %s\n", line.c_str());
    if (opt.format == Format::kLines) {
      char *cursor = line.data();
      while (char *token = stresep(&cursor, opt.delim.c_str(), opt.esc))
        std::printf("  [%s]\n", token);
    } else {
      Place at{"sample"};
      std::string joined;
      split_line(line.data(), line.size(), opt, at, joined);
      flush(joined);
    }
  }
}

int usage_error(const std::string &message) {
  std::fprintf(stderr, "stresep-split: %s\n%s", message.c_str(), kUsage);
  return 2;
}

} // namespace

int main(int argc, char **argv) {
  Options opt;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg.size() < 2 || arg[0] != '-')
      break; // a file, or "-" for standard input
    if (arg == "-h" || arg == "--help") {
      std::printf("%s\n%s", kUsage, kHelp);
      return 0;
    }
    if (arg == "--sample") {
      opt.sample = true;
    } else if (arg == "-0" || arg == "--json") {
      const Format f = arg == "-0" ? Format::kNul : Format::kJson;
      if (opt.format_given && opt.format != f)
        return usage_error("-0 and --json cannot be used together");
      opt.format = f;
      opt.format_given = true;
    } else if (arg.substr(0, 19) == "--output-delimiter=") {
      if (arg.size() != 20)
        return usage_error("the output delimiter must be one byte");
      opt.out_delim = static_cast<unsigned char>(arg[19]);
    } else if (arg.substr(0, 2) == "-d" || arg.substr(0, 2) == "-e" || arg.substr(0, 2) == "-f") {
      // The value follows, attached ("-d;") or as the next argument.
      std::string value;
      if (arg.size() > 2) {
        value = arg.substr(2);
      } else if (i + 1 < argc) {
        value = argv[++i];
      } else {
        return usage_error("option '" + std::string(arg) + "' needs an argument");
      }
      if (arg[1] == 'f') {
        if (!parse_fields(value, opt))
          return usage_error("invalid field list \"" + value + "\"");
      } else if (arg[1] == 'd') {
        opt.delim = value;
      } else if (value.size() > 1) {
        return usage_error("the escape must be one byte, or \"\" for none, not \"" + value + "\"");
      } else {
        // As (char), the byte matches whether plain char is signed or not.
        opt.esc = value.empty() ? 0 : static_cast<char>(value[0]);
      }
    } else {
      return usage_error("unknown option '" + std::string(arg) + "'");
    }
  }

  if (opt.out_delim >= 0 && opt.fields.empty())
    return usage_error("--output-delimiter needs -f");
  if (opt.out_delim < 0)
    opt.out_delim = opt.delim.empty() ? ',' : static_cast<unsigned char>(opt.delim[0]);
  if (opt.out_delim == 0 || (opt.esc != 0 && static_cast<char>(opt.out_delim) == opt.esc))
    return usage_error("the output delimiter cannot be NUL or the escape");
  // A field is escaped for the delimiters it is read back with.
  std::string escape_set = opt.delim;
  if (opt.delim.find(static_cast<char>(opt.out_delim)) == std::string::npos)
    escape_set += static_cast<char>(opt.out_delim);
  opt.escaper = stresep_escaper(escape_set.c_str(), opt.esc);
  opt.splitter = stresep_splitter(opt.delim.c_str(), opt.esc);

  // One thread writes: stdio need not lock for each call.
  __fsetlocking(stdout, FSETLOCKING_BYCALLER);
  int status = 0;
  if (opt.sample || (i == argc && isatty(STDIN_FILENO))) {
    show_sample(opt);
  } else if (i == argc) {
    Place at{"standard input"};
    if (!split_stream(STDIN_FILENO, opt, at)) {
      std::fprintf(stderr, "stresep-split: standard input: %s\n", std::strerror(errno));
      status = 1;
    }
    status |= at.failed;
  } else {
    for (; i < argc; ++i) {
      const bool is_stdin = std::strcmp(argv[i], "-") == 0;
      const int fd = is_stdin ? STDIN_FILENO : open(argv[i], O_RDONLY | O_CLOEXEC);
      Place at{is_stdin ? "standard input" : argv[i]};
      if (fd < 0 || !split_stream(fd, opt, at)) {
        std::fprintf(stderr, "stresep-split: %s: %s\n", argv[i], std::strerror(errno));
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
