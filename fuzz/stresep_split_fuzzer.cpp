// SPDX-License-Identifier: BSD-2-Clause
// Fuzz target for stresep-split's reader and writer. The first bytes choose
// the options (given to the program's own option parser, which may refuse
// them), how many bytes each read hands over and the reader's first buffer;
// the rest is the input. Checks:
//   - the reader gives each record's fields as _stresep() splits the record,
//     found by a plain model of the reading rules;
//   - for every option combination the parser takes with an escape, the
//     output (-f, or --escaped tokens) read back by the reader gives the
//     chosen fields.
#include "options.hpp"
#include "reader.hpp"
#include "writer.hpp"

#include <stresep.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace stresep_split;

namespace {

using Record = std::vector<std::string>;

struct Bytes {
  const std::uint8_t *p;
  std::size_t n;
  std::uint8_t take() {
    if (n == 0)
      return 0;
    --n;
    return *p++;
  }
};

// The records as the manual's rules find them, each split by _stresep().
std::vector<Record> model(std::string_view in, const Syntax &syntax) {
  const bool lines = syntax.end == '\n';
  const char esc = syntax.esc;
  const bool joins = lines && esc != '\0' && esc != '\n';
  std::vector<Record> records;
  std::size_t i = 0;
  while (i < in.size()) {
    std::size_t j = i;
    bool ended = false;
    while (j < in.size()) {
      if (joins && in[j] == esc && j + 1 < in.size()) {
        j += 2; // an escaped byte, an LF too, does not end the record
        continue;
      }
      if (in[j] == syntax.end) {
        ended = true;
        break;
      }
      ++j;
    }
    std::string record(in.substr(i, j - i));
    i = ended ? j + 1 : j;
    // An unescaped CR before the LF that ends a line is not the record's.
    if (lines && ended && !record.empty() && record.back() == '\r') {
      std::size_t run = 0;
      while (run + 1 < record.size() && record[record.size() - 2 - run] == esc && esc != '\0')
        ++run;
      if (run % 2 == 0)
        record.pop_back();
    }
    record.push_back('\0'); // a NUL in it ends the string _stresep() sees
    Record fields;
    char *cursor = record.data();
    while (char *token = _stresep(&cursor, syntax.delims.c_str(), esc))
      fields.emplace_back(token);
    records.push_back(std::move(fields));
  }
  return records;
}

// Every record of `in`, field by field, through the reader.
std::vector<Record> read_all(std::string_view in, const Syntax &syntax, std::size_t chunk,
                             std::size_t buffer) {
  TextSource source(in, chunk);
  FieldReader reader(source, syntax, buffer);
  std::vector<Record> records;
  while (reader.next_record()) {
    Record fields;
    std::string_view f;
    while (reader.field(f))
      fields.emplace_back(f);
    records.push_back(std::move(fields));
  }
  return records;
}

// Prints s with its bytes escaped as C would write them.
void dump(const char *name, std::string_view s) {
  std::fprintf(stderr, "  %s: \"", name);
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F && c != '\\' && c != '"')
      std::fputc(c, stderr);
    else
      std::fprintf(stderr, "\\x%02x", u);
  }
  std::fprintf(stderr, "\"\n");
}

std::string flatten(const std::vector<Record> &records) {
  std::string s;
  for (const Record &r : records) {
    s += '[';
    for (const std::string &f : r)
      s += "<" + f + ">";
    s += "]";
  }
  return s;
}

[[noreturn]] void mismatch(const char *what, const std::vector<std::string> &args,
                           std::string_view in, std::string_view out,
                           const std::vector<Record> &got, const std::vector<Record> &want) {
  std::fprintf(stderr, "stresep_split_fuzzer: %s\n", what);
  for (const std::string &a : args)
    dump("arg", a);
  dump("input", in);
  dump("output", out);
  dump("got", flatten(got));
  dump("want", flatten(want));
  std::abort();
}

// Standard error to /dev/null while the parser and writer run: their
// messages are expected, and would drown libFuzzer's.
class Quiet {
public:
  Quiet() : saved_(dup(2)) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    close(null);
  }
  ~Quiet() {
    dup2(saved_, 2);
    close(saved_);
  }
  Quiet(const Quiet &) = delete;
  Quiet &operator=(const Quiet &) = delete;

private:
  int saved_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  Bytes b{data, size};
  // The options, as a command line.
  std::vector<std::string> args{"stresep-split"};
  const std::uint8_t flags = b.take();
  static const char kEscapes[] = {'\\', '\\', '%', ',', '\0', '\n', '\r', '\xe9'};
  const char esc = kEscapes[flags & 7];
  args.push_back("-e");
  args.push_back(std::string(esc != '\0', esc));
  std::string delims;
  for (std::size_t n = b.take() % 4; n > 0; --n)
    if (const char d = static_cast<char>(b.take()); d != '\0')
      delims += d;
  args.push_back("--delimiter-bytes=" + delims);
  const bool tokens = (flags & 0x08) != 0;
  if (tokens) {
    args.push_back("--escaped");
  } else {
    static const char *const kLists[] = {"1",  "2",   "1-",   "2-", "-2",     "1,3",
                                         "3-", "1 3", "2,4-", "70", "1-64,66"};
    args.push_back("-f");
    args.push_back(kLists[b.take() % 11]);
    if ((flags & 0x10) != 0)
      args.push_back("--complement");
    if (const std::uint8_t d = b.take(); d % 3 == 0)
      args.push_back("--output-delimiter=" + std::string(1, static_cast<char>(d / 3)));
  }
  if ((flags & 0x20) != 0)
    args.push_back("-s");
  if ((flags & 0x40) != 0)
    args.push_back("-z");
  else if ((flags & 0x80) != 0)
    args.push_back("-0");
  const std::size_t chunk = 1 + b.take() % 64;
  const std::size_t buffer = 2 + b.take() % 64;
  const std::string_view in(reinterpret_cast<const char *>(b.p), b.n);

  std::vector<char *> argv;
  for (std::string &a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  Options opt;
  std::vector<const char *> files;
  Parsed parsed;
  {
    Quiet quiet;
    parsed = parse_options(static_cast<int>(args.size()), argv.data(), opt, files);
  }
  if (parsed != Parsed::kRun)
    return 0;

  // The reader against the model.
  const std::vector<Record> want = model(in, opt.syntax);
  if (const std::vector<Record> got = read_all(in, opt.syntax, chunk, buffer); got != want)
    mismatch("the reader's fields are not _stresep()'s", args, in, "", got, want);
  if (opt.syntax.esc == '\0')
    return 0; // with -e '' the output is cut's bytes, which need not read back

  // The writer: the output read back gives the chosen fields.
  Output out(-1);
  {
    Quiet quiet;
    TextSource source(in, chunk);
    FieldReader reader(source, opt.syntax, buffer);
    Place at{"input"};
    bool noted = false;
    cut_records(reader, opt, out, at, noted);
  }
  std::vector<Record> chosen;
  for (const Record &fields : want) {
    if (opt.only_delimited && fields.size() < 2)
      continue;
    Record picked;
    for (std::size_t f = opt.fields.next_after(0); f != 0 && f <= fields.size();
         f = opt.fields.next_after(f))
      picked.push_back(fields[f - 1]);
    if (tokens) {
      for (const std::string &t : picked)
        chosen.push_back(Record{t});
    } else {
      chosen.push_back(picked.empty() ? Record{""} : picked);
    }
  }
  Syntax back;
  back.esc = opt.syntax.esc;
  back.end = opt.out_end;
  back.delims = tokens ? opt.syntax.delims : opt.out_delim;
  if (const std::vector<Record> got = read_all(out.text(), back, chunk, buffer); got != chosen)
    mismatch("the output does not read back as the chosen fields", args, in, out.text(), got,
             chosen);
  return 0;
}
