// SPDX-License-Identifier: BSD-2-Clause
// stresep-split: split each record of the input into tokens as stresep()
// does, or cut chosen fields out of it, escape-aware.
//
//   stresep-split [OPTION]... [FILE]...
//
// The units: options.cpp (the command line), reader.cpp (records and their
// fields, read as they stream in), writer.cpp (the fields chosen, escaped or
// as JSON, and the output). The manual is doc/stresep-split.1.
#include "options.hpp"
#include "reader.hpp"
#include "writer.hpp"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#ifdef _WIN32
#include <io.h>
#endif

using namespace stresep_split;

namespace {

// Escaped delimiters, a doubled escape, an empty field and an escaped
// newline.
constexpr const char *kSample = "name,city,notes\n"
                                "Ada,London\\, UK,counts \\\\ from 1\n"
                                "Bob,,no city given\n"
                                "Cy,\"Paris\\, FR\",on two\\\nlines\n";

// The sample, its records ended as the options have them; an escaped LF
// stays.
std::string sample_text(const Options &opt) {
  std::string sample = kSample;
  for (std::size_t i = 0; i < sample.size(); ++i) {
    if (sample[i] == '\\' && opt.syntax.esc == '\\') {
      ++i;
      continue;
    }
    if (sample[i] == '\n')
      sample[i] = opt.syntax.end;
  }
  return sample;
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
  std::vector<const char *> files;
  Output out(STDOUT_FILENO);
  switch (parse_options(argc, argv, opt, files)) {
  case Parsed::kUsageError:
    return 1; // as cut
  case Parsed::kHelp:
    out.text() = help_text();
    out.flush();
    return 0;
  case Parsed::kVersion:
    out.text() = version_text();
    out.flush();
    return 0;
  case Parsed::kRun:
    break;
  }
  opt.per_record = isatty(STDOUT_FILENO) != 0;

  int status = 0;
  bool noted = false;
  if (opt.sample) {
    const std::string sample = sample_text(opt);
    TextSource source(sample);
    FieldReader reader(source, opt.syntax);
    Place at{"sample"};
    cut_records(reader, opt, out, at, noted);
    status |= at.failed;
    return status;
  }
  if (files.empty())
    files.push_back("-");
  for (const char *file : files) {
    const bool is_stdin = std::strcmp(file, "-") == 0;
    const int fd = is_stdin ? STDIN_FILENO : open_input(file);
    Place at{is_stdin ? "standard input" : file};
    bool ok = fd >= 0;
    if (ok) {
      FdSource source(fd);
      FieldReader reader(source, opt.syntax);
      ok = cut_records(reader, opt, out, at, noted);
    }
    if (!ok) {
      const int error = errno;
      warn(out, std::string(at.file) + ": " + std::strerror(error));
      status = 1;
    }
    status |= at.failed;
    if (fd >= 0 && !is_stdin)
      close(fd);
  }
  return status;
}
