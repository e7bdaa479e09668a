// stresep-split: split each line of the input into tokens with stresep().
//
//   stresep-split [-d DELIMS] [-e ESC] [-0 | --json] [--sample] [FILE...]
//
// Reads the named files, or standard input, line by line, splits each line at
// the bytes of DELIMS (default ",") honouring the escape byte ESC (default
// "\"; -e "" for none), and prints the tokens one per line, NUL-terminated
// with -0, or as one JSON array per input line with --json. With --sample, or
// with no files while standard input is a terminal, it splits a built-in
// sample instead. Exit status: 0, 1 if a file could not be read or written,
// 2 for a usage error.
#include <stresep.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <stdio.h>
#include <unistd.h>

namespace {

constexpr const char *kUsage =
    "usage: stresep-split [-d DELIMS] [-e ESC] [-0 | --json] [--sample] [FILE...]\n";

constexpr const char *kHelp =
    "Splits each line of the FILEs (or of standard input; \"-\" names it too) at\n"
    "the bytes of DELIMS, honouring the escape byte ESC, and prints the tokens.\n"
    "\n"
    "  -d DELIMS  delimiter bytes (default \",\"; \"\" keeps each line whole)\n"
    "  -e ESC     escape byte (default \"\\\"; \"\" for none)\n"
    "  -0         end each token with a NUL byte instead of a newline\n"
    "  --json     print one JSON array of strings per line\n"
    "  --sample   split a built-in sample (also the default on a terminal)\n"
    "  -h, --help show this help\n"
    "\n"
    "A CR before the LF is not part of the last token; a NUL byte ends a line.\n"
    "Exit status: 0 on success, 1 if a file could not be read, 2 for a usage error.\n";

// Escaped delimiters, a doubled escape and an empty field.
constexpr const char *kSample = "name,city,notes\n"
                                "Ada,London\\, UK,counts \\\\ from 1\n"
                                "Bob,,no city given\n"
                                "Cy,\"Paris\\, FR\",ends with an escape\\\n";

enum class Format { kLines, kNul, kJson };

struct Options {
  std::string delim = ",";
  int esc = '\\';
  Format format = Format::kLines;
  bool sample = false;
  bool format_given = false;
};

void print_json_string(const char *s) {
  std::putchar('"');
  for (; *s != '\0'; ++s) {
    const auto c = static_cast<unsigned char>(*s);
    if (c == '"' || c == '\\')
      std::printf("\\%c", c);
    else if (c < 0x20)
      std::printf("\\u%04x", c);
    else
      std::putchar(c);
  }
  std::putchar('"');
}

// Splits one line, without its LF, in place, and prints its tokens.
void split_line(char *line, std::size_t len, const Options &opt) {
  if (len > 0 && line[len - 1] == '\r')
    line[len - 1] = '\0';
  char *cursor = line;
  const char *sep = "";
  if (opt.format == Format::kJson)
    std::putchar('[');
  while (char *token = stresep(&cursor, opt.delim.c_str(), opt.esc)) {
    switch (opt.format) {
    case Format::kLines:
      std::fputs(token, stdout);
      std::putchar('\n');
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
  }
  if (opt.format == Format::kJson)
    std::fputs("]\n", stdout);
}

// Splits every line of `in`; false, with errno set, on a read error.
bool split_stream(FILE *in, const Options &opt) {
  char *line = nullptr;
  std::size_t capacity = 0;
  ssize_t len;
  while ((len = getline(&line, &capacity, in)) >= 0) {
    if (len > 0 && line[len - 1] == '\n')
      line[--len] = '\0';
    split_line(line, static_cast<std::size_t>(len), opt);
  }
  const bool ok = !std::ferror(in);
  std::free(line);
  return ok;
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
      split_line(line.data(), line.size(), opt);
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
    } else if (arg.substr(0, 2) == "-d" || arg.substr(0, 2) == "-e") {
      // The value follows, attached ("-d;") or as the next argument.
      std::string value;
      if (arg.size() > 2) {
        value = arg.substr(2);
      } else if (i + 1 < argc) {
        value = argv[++i];
      } else {
        return usage_error("option '" + std::string(arg) + "' needs an argument");
      }
      if (arg[1] == 'd') {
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

  int status = 0;
  if (opt.sample || (i == argc && isatty(STDIN_FILENO))) {
    show_sample(opt);
  } else if (i == argc) {
    if (!split_stream(stdin, opt)) {
      std::fprintf(stderr, "stresep-split: standard input: %s\n", std::strerror(errno));
      status = 1;
    }
  } else {
    for (; i < argc; ++i) {
      const bool is_stdin = std::strcmp(argv[i], "-") == 0;
      FILE *in = is_stdin ? stdin : std::fopen(argv[i], "r");
      if (in == nullptr || !split_stream(in, opt)) {
        std::fprintf(stderr, "stresep-split: %s: %s\n", argv[i], std::strerror(errno));
        status = 1;
      }
      if (in != nullptr && !is_stdin)
        std::fclose(in);
    }
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "stresep-split: write error: %s\n", std::strerror(errno));
    status = 1;
  }
  return status;
}
