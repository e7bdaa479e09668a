// SPDX-License-Identifier: BSD-2-Clause
// stresep-split: split each record of the input into tokens as stresep()
// does, or cut chosen fields out of it, escape-aware.
//
//   stresep-split [OPTION]... [FILE]...
//
// Reads the named files, or standard input, record by record (a record is a
// line, an escaped LF being a byte of it, or with -z ends at a NUL byte),
// splits each at the bytes of DELIMS (default ",") honouring the escape byte
// ESC (default "\"; -e "" for none), and prints the tokens, one output record
// each. With -f, it prints the chosen fields of each record (or with
// --complement the others) as one output record, joined by the output
// delimiter and escaped so that the output splits back into the same fields;
// with --json, one JSON array per record. -s leaves out the records that hold
// no delimiter. -0 ends each output record with NUL instead of LF. --sample
// splits a built-in sample instead of any file.
// Standard output is written in large blocks, or after each record when it is
// a terminal; a message to standard error is written after the output before
// it. Exit status: 0; 1 if a file could not be read or written, a line held a
// NUL byte, or a field could not be written back; 2 for a usage error.
#include <stresep.hpp>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#endif

#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif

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
    "  -d, --delimiter=DELIMS   delimiter bytes (default \",\"; \"\" keeps records\n"
    "                           whole), also --delimiters=DELIMS; a byte that is\n"
    "                           also ESC is an escape; a character of several\n"
    "                           bytes (in UTF-8) is refused\n"
    "      --delimiter-bytes=DELIMS  as -d, but every byte of DELIMS is a\n"
    "                           delimiter, even one of a multi-byte character\n"
    "  -e, --escape=ESC         escape byte (default \"\\\"; \"\" for none)\n"
    "  -f, --fields=LIST        print only these fields of each record, as one\n"
    "                           output record; LIST is N, N-M, N- or -M, joined by\n"
    "                           commas (\"1,3-4\"), numbered from 1; the fields come\n"
    "                           in input order, each once; give one -f only\n"
    "      --complement         with -f, print the fields that LIST does not name\n"
    "      --output-delimiter=STRING  with -f, join the fields with STRING (\"\":\n"
    "                           NUL, as in cut; default: the first byte of DELIMS\n"
    "                           that is not ESC); not with --json\n"
    "  -s, --only-delimited     leave out the records that hold no delimiter\n"
    "      --json               print one JSON array of strings per record (of the\n"
    "                           chosen fields with -f), in valid UTF-8\n"
    "  -0, --null               end each output record with NUL, not LF\n"
    "  -z, --zero-terminated    records end with NUL, not LF, in the input and the\n"
    "                           output (as cut -z)\n"
    "      --sample             split a built-in sample, four CSV records with\n"
    "                           escapes (one over two lines), instead of any FILE,\n"
    "                           with the same options\n"
    "  -h, --help               show this help and exit\n"
    "      --version            show the version and exit\n"
    "\n"
    "Options may come anywhere; \"--\" ends them; a long option may be shortened\n"
    "to any prefix that names it alone. With -f, each field is escaped for DELIMS,\n"
    "a one-byte output delimiter C and the LF that ends an output line, and so is\n"
    "a CR that would end the line (after a CR that cannot be escaped, a second CR\n"
    "is written), so the output splits back into the same fields with -d C (or\n"
    "DELIMS, if it holds C) and the same ESC; with -e \"\" a field that holds one\n"
    "of them cannot be, and is reported. A longer output delimiter, or NUL, is\n"
    "not escaped: the output does not split back.\n"
    "Unlike cut, a record with no delimiter is one field (field 1), and a field\n"
    "that a record lacks is left out. Without -f or --json, the tokens of all\n"
    "records follow one another, one output record each; with them, each input\n"
    "record gives one output record, so -0 keeps records apart: a NUL ends each.\n"
    "An escaped LF is a byte of its token, and the line goes on; a CR just before\n"
    "the LF that ends a line is not part of its last token, unless it is escaped.\n"
    "With -z, a NUL always ends a record. Without -z, a NUL byte ends a line\n"
    "early, and is reported. There is no -b or -c: once escapes are removed, the\n"
    "bytes of the input are not those of the tokens.\n"
    "\n"
    "Exit status: 0 on success; 1 if a file could not be read or written, a line\n"
    "held a NUL byte or a field could not be written back; 2 for a usage error.\n";

// Escaped delimiters, a doubled escape, an empty field and an escaped
// newline.
constexpr const char *kSample = "name,city,notes\n"
                                "Ada,London\\, UK,counts \\\\ from 1\n"
                                "Bob,,no city given\n"
                                "Cy,\"Paris\\, FR\",on two\\\nlines\n";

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
  bool only_delimited = false;       // -s
  bool complement = false;           // the fields that `fields` does not name
  std::vector<Range> fields;         // empty: every token
  std::size_t stop_after = SIZE_MAX; // no field after this one is printed
  std::uint64_t chosen_first = 0;    // bit N-1: field N (1 to 64) is chosen
  bool per_record = false;           // write the output after each record
  std::string out_delim = ",";       // joins the fields with -f
  bool cr_escaped = false;           // with -f, every CR of a field is escaped
  // With -f: escapes a field for the delimiters it is read back with.
  stresep_escaper escaper{"", 0};
  // Splits as stresep() does, without moving the rest of the record: a long
  // record with many escapes costs its length, not its length times its
  // escapes.
  stresep_splitter splitter{",", '\\'};
};

// Writes a whole buffer to a file descriptor; false, with errno set, if it
// cannot.
bool write_all(int fd, const char *p, std::size_t n) {
  while (n > 0) {
#ifdef _WIN32
    const int chunk = _write(fd, p, static_cast<unsigned>(std::min<std::size_t>(n, 1U << 30)));
#else
    const ssize_t chunk = write(fd, p, n);
#endif
    if (chunk < 0 && errno == EINTR)
      continue;
    if (chunk <= 0) {
      if (chunk == 0)
        errno = EIO;
      return false;
    }
    p += chunk;
    n -= static_cast<std::size_t>(chunk);
  }
  return true;
}

// Standard output is gathered in a string and written in blocks of kBlock
// bytes, or after each record when it is a terminal, where a user waits for
// each line; stdio is not used for it. A message to standard error is written
// after what is gathered before it.
//
// Whole blocks, as stdio writes them: a pipe holds 64 KiB, and a write a few
// bytes longer waits for the reader twice (stresep-split -f 2 into a pipe took
// 1.15 times as long with writes of 64 KiB and a record).
constexpr std::size_t kBlock = std::size_t{1} << 16;

// Writes out the first n bytes of `pending` and removes them. A write error
// is reported, and ends the program with status 1.
void write_out(std::string &pending, std::size_t n) {
  if (!write_all(STDOUT_FILENO, pending.data(), n)) {
    std::fprintf(stderr, "stresep-split: write error: %s\n", std::strerror(errno));
    std::exit(1);
  }
  pending.erase(0, n);
}

void flush(std::string &pending) {
  write_out(pending, pending.size());
}

// Writes "stresep-split: TEXT" to standard error. Flush what is gathered for
// standard output first, so that the two stay in order in one file.
void warn(const std::string &text) {
  std::fprintf(stderr, "stresep-split: %s\n", text.c_str());
}

// Where a problem with the input is reported from.
struct Place {
  const char *file;
  std::size_t line = 0;
  bool failed = false; // something was reported: exit 1
};

void report(Place &at, const char *what) {
  warn(std::string(at.file) + ":" + std::to_string(at.line) + ": " + what);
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
    if (comma == std::string_view::npos)
      return "";
    rest = rest.substr(comma + 1);
  }
}

// Sorts the ranges and merges those that overlap or touch, so that
// chosen_slowly() can search them.
void merge_ranges(std::vector<Range> &fields) {
  std::sort(fields.begin(), fields.end(),
            [](const Range &a, const Range &b) { return a.first < b.first; });
  std::vector<Range> merged;
  for (const Range &r : fields) {
    if (!merged.empty() && r.first - 1 <= merged.back().last) // first >= 1
      merged.back().last = std::max(merged.back().last, r.last);
    else
      merged.push_back(r);
  }
  fields = std::move(merged);
}

// The ranges are sorted and apart (merge_ranges): a binary search, so that a
// long list costs its logarithm per field, not its length.
bool chosen_slowly(const Options &opt, std::size_t field) {
  const auto after = std::upper_bound(opt.fields.begin(), opt.fields.end(), field,
                                      [](std::size_t f, const Range &r) { return f < r.first; });
  const bool named = after != opt.fields.begin() && field <= std::prev(after)->last;
  return named != opt.complement;
}

// Whether -f chose the field: the first 64 from a mask, as most lists name.
bool chosen(const Options &opt, std::size_t field) {
  return field <= 64 ? (opt.chosen_first >> (field - 1) & 1) != 0 : chosen_slowly(opt, field);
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

// Splits one record in place and adds what it prints to `out`. Returns false
// when a field could not be written back: it is written as it is.
bool split_record(char *record, const Options &opt, std::string &out) {
  // In locals: a byte stored in the record or `out` could be any of opt's.
  const Format format = opt.format;
  const std::size_t stop_after = opt.stop_after;
  char *cursor = record;
  char *token = opt.splitter.next(&cursor);
  if (opt.only_delimited && cursor == nullptr)
    return true; // the first token ends the record: it holds no delimiter
  bool written_back = true;
  bool first = true;
  const char *last = nullptr; // the last field written
  if (format == Format::kJson)
    out += '[';
  std::size_t field = 0;
  for (; token != nullptr; token = opt.splitter.next(&cursor)) {
    ++field;
    if (!opt.fields.empty() && !chosen(opt, field))
      continue;
    switch (format) {
    case Format::kTokens:
      out += token;
      out += opt.out_end;
      break;
    case Format::kFields:
      if (!first)
        out += opt.out_delim;
      if (!opt.escaper.append(out, token)) {
        written_back = false;
        out += token;
      }
      last = token;
      break;
    case Format::kJson:
      if (!first)
        out += ',';
      append_json_string(out, token);
      break;
    }
    first = false;
    if (field >= stop_after)
      break; // no later field is chosen
  }
  if (format == Format::kJson)
    out += ']';
  // Reading the output back would take away a CR just before its LF: a
  // field's CR is escaped, and after any other (the output delimiter's, or
  // one with no escape) a second CR is written, for reading to take away.
  // Only a field, or a delimiter before one, can have put the CR there: the
  // last record's end is an LF.
  if (last != nullptr && !out.empty() && out.back() == '\r' && opt.out_end == '\n') {
    const bool field_cr = *last != '\0';
    if (field_cr && opt.esc != 0) {
      if (!opt.cr_escaped)
        out.insert(out.size() - 1, 1, static_cast<char>(opt.esc));
    } else {
      out += '\r';
    }
  }
  if (format != Format::kTokens)
    out += opt.out_end;
  return written_back;
}

#ifdef _WIN32
// A UTF-8 string as Windows' UTF-16.
std::wstring widen(const char *s) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
  std::wstring w(n > 0 ? static_cast<std::size_t>(n) : 1, L'\0');
  if (n > 0)
    MultiByteToWideChar(CP_UTF8, 0, s, -1, w.data(), n);
  w.pop_back(); // the NUL
  return w;
}

// The arguments in UTF-8, from the UTF-16 that Windows keeps: the bytes the
// program sees on a system whose locale is UTF-8, whatever the code page.
std::vector<std::string> utf8_arguments() {
  int argc = 0;
  wchar_t **wargv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> args;
  for (int i = 0; wargv != nullptr && i < argc; ++i) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wargv[i], -1, nullptr, 0, nullptr, nullptr);
    std::string arg(n > 0 ? static_cast<std::size_t>(n) : 1, '\0');
    if (n > 0)
      WideCharToMultiByte(CP_UTF8, 0, wargv[i], -1, arg.data(), n, nullptr, nullptr);
    arg.pop_back();
    args.push_back(std::move(arg));
  }
  LocalFree(wargv);
  return args;
}
#endif

// Opens a file to read; -1, with errno set, if it cannot.
int open_input(const char *path) {
#ifdef _WIN32
  const std::wstring name = widen(path);
  const int fd = _wopen(name.c_str(), _O_RDONLY | _O_BINARY);
  // Windows refuses to open a directory; elsewhere, reading it fails with
  // EISDIR: the same message either way.
  struct _stat64 st;
  if (fd < 0 && errno == EACCES && _wstat64(name.c_str(), &st) == 0 && (st.st_mode & _S_IFDIR))
    errno = EISDIR;
  return fd;
#else
  return open(path, O_RDONLY | O_CLOEXEC);
#endif
}

// Whether the byte at `at` is escaped: an odd number of escape bytes comes
// just before it, after `start`. Each pair of a run is one escaped escape, so
// the run's length tells, whatever came before it.
bool escaped(const char *start, const char *at, char esc) {
  const char *p = at;
  while (p > start && p[-1] == esc)
    --p;
  return (at - p) % 2 != 0;
}

// Reads the records of a file descriptor in large blocks, or of a string, and
// hands each out where it lies in the buffer, its terminator replaced by a
// NUL. A read returns what is there, so records from a pipe are split as they
// come. With an escape byte, an escaped LF does not end a line: it is a byte
// of the record, and the line goes on. A NUL always ends a record with -z: no
// token can hold one.
class RecordReader {
public:
  RecordReader(int fd, char end, int esc)
      : fd_(fd), end_byte_(end), esc_(joining_escape(end, esc)), buf_(std::size_t{1} << 16) {}
  // The records of `text`, with no file.
  RecordReader(std::string_view text, char end, int esc)
      : fd_(-1), end_byte_(end), esc_(joining_escape(end, esc)), buf_(text.begin(), text.end()) {
    buf_.push_back('\0');
    end_ = text.size();
    eof_ = true;
  }

  // The next record and its length, whether it holds a NUL byte, whether its
  // terminator ended it (not the end of the input), and how many escaped
  // terminators it holds; false at the end, or on a read error (errno set,
  // error() true).
  bool next(char *&record, std::size_t &len, bool &has_nul, bool &ended, std::size_t &joined) {
    std::size_t scanned = 0; // bytes of the record looked through for its end
    joined = 0;
    for (;;) {
      char *start = buf_.data() + begin_;
      auto *stop_at =
          static_cast<char *>(std::memchr(start + scanned, end_byte_, end_ - begin_ - scanned));
      if (stop_at != nullptr && esc_ != '\0' && stop_at > start && stop_at[-1] == esc_ &&
          escaped(start, stop_at, esc_)) {
        scanned = static_cast<std::size_t>(stop_at - start) + 1;
        ++joined;
        continue;
      }
      if (stop_at == nullptr && !eof_) {
        scanned = end_ - begin_;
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
      ended = stop_at != nullptr;
      begin_ = stop_at != nullptr ? stop + 1 : end_;
      return true;
    }
  }
  bool error() const { return error_; }

private:
  // The escape that keeps a line going past its LF: none with -z, nor when
  // the escape is the LF itself.
  static char joining_escape(char end, int esc) {
    return end == '\n' && esc != '\n' ? static_cast<char>(esc) : '\0';
  }

  // Moves the start of a record to the front and reads more after it.
  void fill() {
    std::memmove(buf_.data(), buf_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
    if (buf_.size() - end_ < 2)
      buf_.resize(buf_.size() * 2);
    const std::size_t room = buf_.size() - end_ - 1;
#ifdef _WIN32
    int n;
    do
      n = _read(fd_, buf_.data() + end_,
                static_cast<unsigned>(std::min<std::size_t>(room, 1U << 30)));
#else
    ssize_t n;
    do
      n = read(fd_, buf_.data() + end_, room);
#endif
    while (n < 0 && errno == EINTR);
    if (n > 0)
      end_ += static_cast<std::size_t>(n);
    else
      eof_ = true, error_ = n < 0;
    nul_known_ = false;
  }

  int fd_;
  char end_byte_;
  char esc_; // '\0': a terminator always ends a record
  std::vector<char> buf_;
  std::size_t begin_ = 0, end_ = 0;
  std::size_t nul_ = 0; // where the next NUL byte is, or end_, when nul_known_
  bool nul_known_ = false, eof_ = false, error_ = false;
};

// Splits every record that `reader` gives; false, with errno set, on a read
// error.
bool split_records(RecordReader &reader, const Options &opt, Place &at) {
  // A local whose address is not taken: the bytes stored in the record are not
  // taken to change it.
  std::string out;
  const bool per_record = opt.per_record;
  const char esc = static_cast<char>(opt.esc);
  char *record;
  std::size_t len;
  bool has_nul;
  bool ended;
  std::size_t joined;
  const bool lines = opt.in_end == '\n';
  while (reader.next(record, len, has_nul, ended, joined)) {
    ++at.line;
    // Only an unescaped CR that an LF follows: one at the very end of the
    // input is kept.
    if (len > 0 && record[len - 1] == '\r' && ended && lines &&
        (esc == '\0' || !escaped(record, record + len - 1, esc)))
      record[len - 1] = '\0';
    // A NUL byte ends the record for stresep: what follows it is left out.
    const bool written_back = split_record(record, opt, out);
    if (per_record || !written_back || has_nul)
      flush(out);
    else if (out.size() >= kBlock)
      write_out(out, out.size() / kBlock * kBlock);
    if (!written_back)
      report(at, "a field holds a delimiter and there is no escape: written as it is");
    if (has_nul)
      report(at, "a NUL byte ends the line early: the rest of the line is left out");
    at.line += joined; // the lines that its escaped LFs joined to it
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

enum LongOnly {
  kOutputDelimiterOption = 256,
  kDelimiterBytesOption,
  kComplementOption,
  kJsonOption,
  kSampleOption,
  kVersionOption
};

// What cut does with bytes and characters has no meaning here.
int no_bytes_or_characters(const std::string &option) {
  return usage_error("there is no option '" + option +
                     "': stresep-split cuts fields (-f) only, since once escapes are removed "
                     "the bytes and characters of the input are not those of the tokens");
}

struct LongOption {
  const char *name;
  bool takes_value;
  int id; // the short option it stands for, or a LongOnly
};

// In the order in which an ambiguous prefix names them. cut's --bytes and
// --characters are known, so that a prefix of one is not taken for another
// option, and each is refused with the reason.
constexpr LongOption kLongOptions[] = {
    {"delimiter", true, 'd'},
    {"delimiters", true, 'd'},
    {"delimiter-bytes", true, kDelimiterBytesOption},
    {"escape", true, 'e'},
    {"fields", true, 'f'},
    {"complement", false, kComplementOption},
    {"output-delimiter", true, kOutputDelimiterOption},
    {"only-delimited", false, 's'},
    {"json", false, kJsonOption},
    {"null", false, '0'},
    {"zero-terminated", false, 'z'},
    {"sample", false, kSampleOption},
    {"help", false, 'h'},
    {"version", false, kVersionOption},
    {"bytes", true, 'b'},
    {"characters", true, 'c'},
};

// The option that `name` (without "--") names, as getopt_long finds it: the
// one of that name, or else the only one it begins (or several that mean the
// same). Null, with `why` set to the message, if there is none or more than
// one; `arg` is the argument as given.
const LongOption *find_long_option(std::string_view name, const std::string &arg,
                                   std::string &why) {
  const LongOption *found = nullptr;
  bool ambiguous = false;
  std::string candidates;
  for (const LongOption &o : kLongOptions) {
    const std::string_view candidate = o.name;
    if (candidate == name)
      return &o;
    if (candidate.substr(0, name.size()) != name)
      continue;
    candidates += " '--" + std::string(candidate) + "'";
    if (found == nullptr)
      found = &o;
    else if (found->id != o.id || found->takes_value != o.takes_value)
      ambiguous = true;
  }
  if (found == nullptr)
    why = "unrecognized option '" + arg + "'";
  else if (ambiguous)
    why = "option '" + arg + "' is ambiguous; possibilities:" + candidates;
  else
    return found;
  return nullptr;
}

// Parses the command line into opt and the files; returns -1, or the exit
// status. Options may come anywhere, as with GNU getopt_long, and "--" ends
// them; the parsing is the program's own, so that it is the same on every
// system.
int parse_options(int argc, char **argv, Options &opt, std::vector<const char *> &files) {
  bool fields_given = false;
  bool json = false;
  bool delim_as_bytes = false;
  const char *out_delim = nullptr; // null: from DELIMS
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") {
      files.insert(files.end(), argv + i + 1, argv + argc);
      break;
    }
    if (arg.size() < 2 || arg[0] != '-') {
      files.push_back(argv[i]); // "-" too: standard input
      continue;
    }
    // Each option of the argument in turn: one long option, or a cluster of
    // short ones, the last of which may take the rest as its value.
    for (std::size_t at = 1; at < arg.size();) {
      int c;
      std::string name; // as messages give it
      const char *value = nullptr;
      bool takes_value;
      if (arg[1] == '-') {
        const std::size_t equals = arg.find('=');
        std::string why;
        const LongOption *o = find_long_option(
            std::string_view(arg).substr(2, equals == std::string::npos ? equals : equals - 2), arg,
            why);
        if (o == nullptr)
          return usage_error(why);
        c = o->id;
        name = "--" + std::string(o->name);
        if (c == 'b' || c == 'c')
          return no_bytes_or_characters(name);
        takes_value = o->takes_value;
        if (equals != std::string::npos) {
          if (!takes_value)
            return usage_error("option '" + name + "' takes no value");
          value = argv[i] + equals + 1;
        }
        at = arg.size();
      } else {
        c = static_cast<unsigned char>(arg[at++]);
        name = "-" + std::string(1, static_cast<char>(c));
        if (c == 'b' || c == 'c')
          return no_bytes_or_characters(name);
        if (c == 'd' || c == 'e' || c == 'f') {
          takes_value = true;
          if (at < arg.size())
            value = argv[i] + at; // attached, as in -d;
          at = arg.size();
        } else if (c == 's' || c == '0' || c == 'z' || c == 'h') {
          takes_value = false;
        } else {
          return usage_error("unknown option '" + name + "'");
        }
      }
      if (takes_value && value == nullptr) {
        if (i + 1 == argc)
          return usage_error("option '" + name + "' needs an argument");
        value = argv[++i];
      }
      switch (c) {
      case 'd':
      case kDelimiterBytesOption:
        opt.delim = value;
        delim_as_bytes = c == kDelimiterBytesOption;
        break;
      case 'e':
        if (std::strlen(value) > 1)
          return usage_error("the escape must be one byte, or \"\" for none, not \"" +
                             std::string(value) + "\"");
        // As (char), the byte matches whether plain char is signed or not.
        opt.esc = *value == '\0' ? 0 : static_cast<char>(*value);
        break;
      case 'f':
        if (fields_given)
          return usage_error("only one field list may be given: join them in one, as in -f 1,3");
        fields_given = true;
        if (const std::string why = parse_fields(value, opt); !why.empty())
          return usage_error("invalid field list '" + std::string(value) + "': " + why);
        break;
      case kComplementOption:
        opt.complement = true;
        break;
      case kOutputDelimiterOption:
        out_delim = value;
        break;
      case 's':
        opt.only_delimited = true;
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
      default: { // -h, --help and --version
        std::string text = c == 'h'
                               ? std::string(kUsage) + kHelp
                               : "stresep-split (stresep) " STRESEP_VERSION
                                 "\nBSD 2-Clause licence: see the LICENSE file of the source.\n";
        flush(text);
        return 0;
      }
      }
    }
  }
  if (opt.sample && !files.empty())
    return usage_error("--sample reads no file, but '" + std::string(files[0]) + "' was given");
  if (out_delim != nullptr && json)
    return usage_error("--output-delimiter does not apply to --json, whose fields are the "
                       "strings of an array");
  if (out_delim != nullptr && !fields_given)
    return usage_error("--output-delimiter needs -f");
  if (opt.complement && !fields_given)
    return usage_error("--complement needs -f");
  merge_ranges(opt.fields);
  // Sorted and merged, the last range ends at the highest field named.
  if (!opt.fields.empty() && !opt.complement)
    opt.stop_after = opt.fields.back().last;
  for (std::size_t field = 1; field <= 64; ++field)
    if (chosen_slowly(opt, field))
      opt.chosen_first |= std::uint64_t{1} << (field - 1);
  if (json)
    opt.format = Format::kJson;
  else if (fields_given)
    opt.format = Format::kFields;

  // A delimiter is a byte: a character of several bytes would split at each
  // of them. UTF-8 tells them, whatever the locale, so that a script behaves
  // the same in the C locale and on Windows.
  if (!delim_as_bytes) {
    const auto *s = reinterpret_cast<const unsigned char *>(opt.delim.c_str());
    for (; *s != '\0'; ++s)
      if (const std::size_t n = utf8_length(s); n > 1)
        return usage_error("the delimiter '" + std::string(reinterpret_cast<const char *>(s), n) +
                           "' is a character of " + std::to_string(n) +
                           " bytes, and delimiters are bytes: to split at each of its bytes, "
                           "give them with --delimiter-bytes");
  }

  // A byte of DELIMS that is also the escape is always an escape, never a
  // delimiter: the output delimiter comes from the others.
  std::string delims;
  for (const char c : opt.delim)
    if (!(opt.esc != 0 && c == static_cast<char>(opt.esc)) && delims.find(c) == std::string::npos)
      delims += c;
  // With no delimiter but the escape, the default "," is never printed: a
  // record is one field.
  const bool joins = out_delim != nullptr || !delims.empty();
  if (out_delim != nullptr)
    opt.out_delim = *out_delim != '\0' ? out_delim : std::string(1, '\0'); // "" is NUL, as in cut
  else if (!delims.empty())
    opt.out_delim = delims.substr(0, 1);
  // A one-byte output delimiter is a delimiter the output splits back at: a
  // field is escaped for it too. A longer one, or NUL, only joins.
  if (opt.format == Format::kFields && joins && opt.out_delim.size() == 1 &&
      opt.out_delim[0] != '\0') {
    const char c = opt.out_delim[0];
    if (opt.esc != 0 && c == static_cast<char>(opt.esc))
      return usage_error("the output delimiter " + quote_byte(c) +
                         " is the escape: the fields could not be read back; choose another "
                         "with --output-delimiter or -e");
    if (delims.find(c) == std::string::npos)
      delims += c;
  }
  // A field's LF is escaped where an LF ends the output records, so that it
  // does not end one when read back.
  if (opt.format == Format::kFields && opt.out_end == '\n') {
    if (opt.esc == '\n')
      return usage_error("the escape 0x0A ends the output records: the fields could not be read "
                         "back; choose another with -e");
    if (delims.find('\n') == std::string::npos)
      delims += '\n';
  }
  opt.cr_escaped = delims.find('\r') != std::string::npos || opt.esc == '\r';
  opt.escaper = stresep_escaper(delims.c_str(), opt.esc);
  opt.splitter = stresep_splitter(opt.delim.c_str(), opt.esc);
  return -1;
}

} // namespace

int main(int argc, char **argv) {
#ifdef _WIN32
  // The bytes as they are: no CR written before an LF, none read away.
  _setmode(STDIN_FILENO, _O_BINARY);
  _setmode(STDOUT_FILENO, _O_BINARY);
  _setmode(STDERR_FILENO, _O_BINARY);
  std::vector<std::string> args = utf8_arguments();
  std::vector<char *> arg_pointers;
  for (std::string &arg : args)
    arg_pointers.push_back(arg.data());
  arg_pointers.push_back(nullptr);
  if (!args.empty()) {
    argc = static_cast<int>(args.size());
    argv = arg_pointers.data();
  }
#endif
  Options opt;
  opt.per_record = isatty(STDOUT_FILENO) != 0;
  std::vector<const char *> files;
  if (const int status = parse_options(argc, argv, opt, files); status >= 0)
    return status;

  int status = 0;
  if (opt.sample) {
    // Its records' ends, as the options have them; an escaped LF stays.
    std::string sample = kSample;
    for (std::size_t i = 0; i < sample.size(); ++i)
      if (sample[i] == '\n' &&
          (opt.esc == 0 || !escaped(sample.data(), sample.data() + i, static_cast<char>(opt.esc))))
        sample[i] = opt.in_end;
    RecordReader reader(sample, opt.in_end, opt.esc);
    Place at{"sample"};
    split_records(reader, opt, at);
    status |= at.failed;
  } else {
    if (files.empty())
      files.push_back("-");
    for (std::size_t i = 0; i < files.size(); ++i) {
      const bool is_stdin = std::strcmp(files[i], "-") == 0;
      const int fd = is_stdin ? STDIN_FILENO : open_input(files[i]);
      Place at{is_stdin ? "standard input" : files[i]};
      bool ok = fd >= 0;
      if (ok) {
        RecordReader reader(fd, opt.in_end, opt.esc);
        ok = split_records(reader, opt, at);
      }
      if (!ok) {
        const int error = errno;
        warn(std::string(at.file) + ": " + std::strerror(error));
        status = 1;
      }
      status |= at.failed;
      if (fd >= 0 && !is_stdin)
        close(fd);
    }
  }
  return status;
}
