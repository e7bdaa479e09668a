// SPDX-License-Identifier: BSD-2-Clause
#include "options.hpp"

#include "writer.hpp" // utf8_length

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iterator>

#ifdef _WIN32
#include <windows.h>
#endif

#ifndef STRESEP_VERSION
// Taken only when the build defines no STRESEP_VERSION. It must be a string literal, since
// version_text() joins it to its neighbours at compile time.
#define STRESEP_VERSION "unknown"
#endif

namespace stresep_split {

namespace {

constexpr const char *kUsage = "Usage: stresep-split [OPTION]... [FILE]...\n";

constexpr const char *kHelp =
    "Split each record of the FILEs (standard input when there is none, or for\n"
    "\"-\") at the bytes of DELIMS, honouring the escape byte ESC, and print the\n"
    "tokens, each as one output record. A record is a line, or with -z ends at a\n"
    "NUL byte.\n"
    "\n"
    "  -d, --delimiter=DELIMS   delimiter bytes (default \",\"; \"\" keeps records\n"
    "                           whole), also --delimiters=DELIMS; none may be ESC;\n"
    "                           a character of several bytes (in UTF-8) is refused\n"
    "      --delimiter-bytes=DELIMS  as -d, but every byte of DELIMS is a\n"
    "                           delimiter, even one of a multi-byte character\n"
    "  -e, --escape=ESC         escape byte (default \"\\\"; \"\" for none)\n"
    "  -f, --fields=LIST        print only these fields of each record, as one\n"
    "                           output record; LIST is N, N-M, N- or -M, joined by\n"
    "                           commas or blanks (\"1,3-4\"), numbered from 1; the\n"
    "                           fields come in input order, each once; one -f only\n"
    "      --complement         with -f, print the fields that LIST does not name\n"
    "      --output-delimiter=STRING  with -f, join the fields with STRING\n"
    "                           (default: the first byte of DELIMS that does not\n"
    "                           end the output records); with an\n"
    "                           escape, one byte, not ESC, nor the LF that ends the\n"
    "                           output records; with -e \"\", any (\"\": NUL, as in\n"
    "                           cut); not with --json\n"
    "      --escaped            print each token escaped as -f prints a field, so\n"
    "                           that each output line reads back as that token\n"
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
    "to any prefix that names it alone, or that begins the shortest of those it\n"
    "begins (--delim is --delimiter). With -f (and --escaped), each field is\n"
    "escaped for DELIMS, the output delimiter, CR, LF and ESC, so the output\n"
    "splits back into the same fields with -d C (or DELIMS, if it holds C) and\n"
    "the same ESC, and Python's csv reads it back (escapechar ESC, QUOTE_NONE).\n"
    "With -e \"\" a field is written as it is, as cut writes it; one note tells\n"
    "when one does not split back. Without -f, --escaped or --json, tokens are\n"
    "written as they are: only -0 keeps them apart, a NUL ending each.\n"
    "Unlike cut, a record with no delimiter is one field (field 1), and a field\n"
    "that a record lacks is left out. Without -f or --json, the tokens of all\n"
    "records follow one another, one output record each; with them, each input\n"
    "record gives one output record.\n"
    "An escaped LF is a byte of its token, and the line goes on; a CR just before\n"
    "the LF that ends a line is not part of its last token, unless it is escaped.\n"
    "With -z, a NUL always ends a record. Without -z, a NUL byte ends a line\n"
    "early, and is reported. There is no -b or -c: once escapes are removed, the\n"
    "bytes of the input are not those of the tokens.\n"
    "\n"
    "Exit status: 0 on success; 1 for a usage error, if a file could not be read\n"
    "or written, or if a line held a NUL byte.\n";

// Only prints. Callers pair it with Parsed::kUsageError in one return statement through the comma
// operator, so the message and the result stay together.
void usage_error(const std::string &message) {
  std::fprintf(stderr, "stresep-split: %s\nTry 'stresep-split --help' for more information.\n",
               message.c_str());
}

// How one byte is named in a message.
std::string quote_byte(char c) {
  // Eight bytes hold either form with its NUL: 'a' and 0x0A are four characters each.
  char buf[8];
  // Without the cast, a byte such as 0xE9 would be negative where char is signed, and %02X would
  // print it widened to FFFFFFE9.
  const auto u = static_cast<unsigned char>(c);
  // A plain range test rather than isprint(), so that the locale does not change the messages.
  if (u >= 0x20 && u < 0x7F)
    std::snprintf(buf, sizeof buf, "'%c'", c);
  else
    std::snprintf(buf, sizeof buf, "0x%02X", u);
  return buf;
}

enum LongOnly {
  // Starts above the largest unsigned char, so that no long-only id can equal a short option's
  // letter: parse_options() switches on both in one int.
  kOutputDelimiterOption = 256,
  kDelimiterBytesOption,
  kComplementOption,
  kEscapedOption,
  kJsonOption,
  kSampleOption,
  kVersionOption
};

// What cut does with bytes and characters has no meaning here.
void no_bytes_or_characters(const std::string &option) {
  usage_error("there is no option '" + option +
              "': stresep-split cuts fields (-f) only, since once escapes are removed "
              "the bytes and characters of the input are not those of the tokens");
}

struct LongOption {
  const char *name;
  // Decides whether the parser looks for a value after "=" or in the next argument;
  // find_long_option() also compares it to tell whether two candidates mean the same.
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
    {"escaped", false, kEscapedOption},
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

// The option that `name` (without "--") names: the one of that name; else the
// only one it begins (or several that mean the same); else the shortest of
// those it begins, when that one begins all the others (--delim is
// --delimiter, as in cut). Null, with `why` set to the message, if none or
// more than one; `arg` is the argument as given.
const LongOption *find_long_option(std::string_view name, const std::string &arg,
                                   std::string &why) {
  const LongOption *found = nullptr;
  const LongOption *shortest = nullptr;
  bool ambiguous = false;
  std::string candidates;
  for (const LongOption &o : kLongOptions) {
    const std::string_view candidate = o.name;
    // An exact name wins at once, whatever was gathered before: --escape is itself a prefix of
    // --escaped, and would otherwise count as two candidates.
    if (candidate == name)
      return &o;
    // substr() clamps to the candidate's length, so a candidate shorter than the name given
    // compares unequal.
    if (candidate.substr(0, name.size()) != name)
      continue;
    candidates += " '--" + std::string(candidate) + "'";
    if (found == nullptr)
      found = &o;
    else if (found->id != o.id || found->takes_value != o.takes_value)
      ambiguous = true;
    // Strictly shorter, so that of two names of equal length the earlier one in the table is kept.
    if (shortest == nullptr || std::strlen(o.name) < std::strlen(shortest->name))
      shortest = &o;
  }
  if (found == nullptr) {
    why = "unrecognized option '" + arg + "'";
    return nullptr;
  }
  if (!ambiguous)
    return found;
  const std::string_view prefix = shortest->name;
  // Each table entry must either not begin with the given name or begin with the shortest match.
  // "esc" finds escape and escaped, and escape begins both, so it is taken. "o" finds
  // output-delimiter and only-delimited; the latter is shorter but does not begin the former, so
  // "o" is ambiguous.
  if (std::all_of(std::begin(kLongOptions), std::end(kLongOptions), [&](const LongOption &o) {
        const std::string_view c = o.name;
        return c.substr(0, name.size()) != name || c.substr(0, prefix.size()) == prefix;
      }))
    return shortest;
  why = "option '" + arg + "' is ambiguous; possibilities:" + candidates;
  return nullptr;
}

} // namespace

// Appends to ranges_ without clearing it, so a second call would add to the first list;
// parse_options() refuses a second -f. The ranges stay in the order given, and next_after() gives
// no right answer until finish() has run.
std::string FieldList::parse(std::string_view list) {
  all_ = false;
  if (list.empty())
    return "it is empty";
  for (std::string_view rest = list;;) {
    // Each separator ends one item, so two in a row ("1,,2" or "1, 2") or one at the end ("1,")
    // leave an empty item, which number() refuses.
    const std::size_t sep = rest.find_first_of(", \t");
    const std::string_view item = rest.substr(0, sep);
    const std::string quoted = "'" + std::string(item) + "'";
    std::string why;
    // A field number: digits, from 1, that a size_t holds.
    const auto number = [&](std::string_view digits, std::size_t &n) {
      // Checked before the conversion, because from_chars() would stop quietly at the first other
      // byte and read "3x" as 3. It also refuses "1-2-3", whose part after the first dash is
      // "2-3".
      if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        why = (item.empty() ? std::string("an empty item") : quoted + " is not a field") +
              ": use N, N-M, N- or -M";
        return false;
      }
      const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
      // When the value is out of range, from_chars() leaves n as it was, so the error code has to
      // be tested. SIZE_MAX itself is refused because it stands for "no upper end" in a Range.
      if (ec == std::errc::result_out_of_range || n == SIZE_MAX) {
        why = "field number '" + std::string(digits) + "' is too large";
        return false;
      }
      // Zero is what next_after() returns for "no more fields", and finish() subtracts 1 from each
      // range's first field.
      if (n == 0) {
        why = "fields are numbered from 1";
        return false;
      }
      return true;
    };
    // The defaults serve the open forms: -4 keeps first at 1, and 2- keeps last at SIZE_MAX.
    Range r{1, SIZE_MAX};
    const std::size_t dash = item.find('-');
    // A lone dash has no digits on either side, so neither number() call below would run and it
    // would pass as every field.
    if (item == "-") {
      return "'-' is not a field: use N, N-M, N- or -M";
    } else if (dash == std::string_view::npos) {
      if (!number(item, r.first))
        return why;
      r.last = r.first;
    } else {
      // Only the sides that exist are parsed. For "3-5" the dash is at 1, giving 3 and 5; for "-4"
      // it is at 0 and the first part is skipped; for "2-" nothing follows it and the second part
      // is skipped.
      if ((dash > 0 && !number(item.substr(0, dash), r.first)) ||
          (dash + 1 < item.size() && !number(item.substr(dash + 1), r.last)))
        return why;
      if (r.first > r.last)
        return quoted + " is a decreasing range";
    }
    ranges_.push_back(r);
    if (sep == std::string_view::npos)
      return "";
    rest = rest.substr(sep + 1);
  }
}

// To be called once, after any parse(). Without a list all_ is still true, next_after() answers
// from that alone, and there is nothing to prepare.
void FieldList::finish(bool complement) {
  complement_ = complement;
  if (all_)
    return;
  // Sorted, and merged where they overlap or touch, for a binary search.
  std::sort(ranges_.begin(), ranges_.end(),
            [](const Range &a, const Range &b) { return a.first < b.first; });
  std::vector<Range> merged;
  for (const Range &r : ranges_) {
    // "1-3,9,4,2-5" sorts to 1-3, 2-5, 4, 9 and merges to 1-5 and 9. The maximum is needed because
    // a later range may end sooner, as 4 does within 1-5. The test subtracts from first rather
    // than adding to last, since an open range's last is SIZE_MAX and would wrap to 0.
    if (!merged.empty() && r.first - 1 <= merged.back().last) // first >= 1
      merged.back().last = std::max(merged.back().last, r.last);
    else
      merged.push_back(r);
  }
  ranges_ = std::move(merged);
  // With a complement, the fields after the last range are chosen too, so last_ keeps SIZE_MAX and
  // next_slowly() decides.
  if (!complement_ && !ranges_.empty())
    last_ = ranges_.back().last;
  // Built last, because next_slowly() needs the merged ranges. A field is chosen when the search
  // from it returns itself: "1,3-4" sets bits 0, 2 and 3, and its complement sets the other 61.
  first64_ = 0;
  for (std::size_t f = 1; f <= 64; ++f)
    if (next_slowly(f) == f)
      first64_ |= std::uint64_t{1} << (f - 1);
}

// The first chosen field from f on, or 0: a binary search of the ranges, so
// that a long list costs its logarithm.
std::size_t FieldList::next_slowly(std::size_t f) const {
  // The first range that ends at f or after.
  const auto r = std::lower_bound(ranges_.begin(), ranges_.end(), f,
                                  [](const Range &range, std::size_t n) { return range.last < n; });
  // With ranges 1-5 and 9, f = 3 lies inside the first and gives 3, while f = 6 falls in the gap
  // and gives 9.
  if (!complement_)
    return r == ranges_.end() ? 0 : std::max(f, r->first);
  // For a complement, f is free if it comes before the range found or after all of them.
  if (r == ranges_.end() || f < r->first)
    return f;
  // Here f lies inside the range, so the next free field is the one after it: for the complement
  // of 1-5 and 9, f = 2 gives 6. Touching ranges were merged, so that field cannot belong to the
  // next one. An open range leaves nothing after it.
  return r->last == SIZE_MAX ? 0 : r->last + 1;
}

std::string help_text() {
  return std::string(kUsage) + kHelp;
}

std::string version_text() {
  return "stresep-split (stresep) " STRESEP_VERSION
         "\nBSD 2-Clause licence: see the LICENSE file of the source.\n";
}

// Works in two stages: the loop only records the options, apart from checks on a single one, and
// the checks that involve several come after it, since options may come in any order. The first
// error, --help or --version returns at once, with opt only partly filled and later arguments
// unread. The pointers put in files point into argv, which must outlive them.
Parsed parse_options(int argc, char **argv, Options &opt, std::vector<const char *> &files) {
  bool fields_given = false;
  bool complement = false;
  bool json = false;
  bool delim_as_bytes = false;
  // Null and "" differ: an empty string given by the user asks for NUL.
  const char *out_delim = nullptr; // null: from DELIMS
  Syntax &syntax = opt.syntax;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Reached only where an option could start: in "-d --" the dashes were already taken as the
    // value of -d.
    if (arg == "--") {
      files.insert(files.end(), argv + i + 1, argv + argc);
      break;
    }
    if (arg.size() < 2 || arg[0] != '-') {
      // The pointer comes from argv, not from arg, which is gone at the next turn of the loop.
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
        // In "--delimiter=," the sign is at 11, so the name is the 9 bytes from 2. Without a sign,
        // npos is passed on and substr() takes the rest.
        const std::size_t equals = arg.find('=');
        std::string why;
        const LongOption *o = find_long_option(
            std::string_view(arg).substr(2, equals == std::string::npos ? equals : equals - 2), arg,
            why);
        if (o == nullptr)
          return usage_error(why), Parsed::kUsageError;
        c = o->id;
        name = "--" + std::string(o->name);
        if (c == 'b' || c == 'c')
          return no_bytes_or_characters(name), Parsed::kUsageError;
        takes_value = o->takes_value;
        if (equals != std::string::npos) {
          if (!takes_value)
            return usage_error("option '" + name + "' takes no value"), Parsed::kUsageError;
          // "--delimiter=" gives a pointer to "", not null, so the next argument is not taken as
          // its value.
          value = argv[i] + equals + 1;
        }
        at = arg.size();
      } else {
        c = static_cast<unsigned char>(arg[at++]);
        name = "-" + std::string(1, static_cast<char>(c));
        if (c == 'b' || c == 'c')
          return no_bytes_or_characters(name), Parsed::kUsageError;
        if (c == 'd' || c == 'e' || c == 'f') {
          takes_value = true;
          // In "-zd;" the z is handled first, then d takes ";". If the letter is the last of the
          // cluster, value stays null and the next argument is used.
          if (at < arg.size())
            value = argv[i] + at; // attached, as in -d;
          at = arg.size();
        } else if (c == 's' || c == '0' || c == 'z' || c == 'h') {
          takes_value = false;
        } else {
          return usage_error("unknown option '" + name + "'"), Parsed::kUsageError;
        }
      }
      if (takes_value && value == nullptr) {
        if (i + 1 == argc)
          return usage_error("option '" + name + "' needs an argument"), Parsed::kUsageError;
        // Taken whatever it looks like: "-d -z" makes "-" and "z" the delimiters.
        value = argv[++i];
      }
      switch (c) {
      case 'd':
      case kDelimiterBytesOption:
        // The last of -d and --delimiter-bytes wins, and it replaces both the bytes and the way
        // they are checked.
        syntax.delims = value;
        delim_as_bytes = c == kDelimiterBytesOption;
        break;
      case 'e':
        if (std::strlen(value) > 1)
          return usage_error("the escape must be one byte, or \"\" for none, not \"" +
                             std::string(value) + "\""),
                 Parsed::kUsageError;
        // For "" this reads the terminating NUL, which is how Syntax says that there is no escape.
        syntax.esc = *value;
        break;
      case 'f':
        if (fields_given)
          return usage_error("only one field list may be given: join them in one, as in -f 1,3"),
                 Parsed::kUsageError;
        fields_given = true;
        if (const std::string why = opt.fields.parse(value); !why.empty())
          return usage_error("invalid field list '" + std::string(value) + "': " + why),
                 Parsed::kUsageError;
        break;
      case kComplementOption:
        complement = true;
        break;
      case kOutputDelimiterOption:
        out_delim = value;
        break;
      case kEscapedOption:
        opt.escaped_tokens = true;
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
        // Changes both sides, whereas -0 leaves the input's record end alone; given together,
        // their order does not matter.
        syntax.end = opt.out_end = '\0';
        break;
      case kSampleOption:
        opt.sample = true;
        break;
      default: // -h, --help and --version
        return c == 'h' ? Parsed::kHelp : Parsed::kVersion;
      }
    }
  }
  if (opt.sample && !files.empty())
    return usage_error("--sample reads no file, but '" + std::string(files[0]) + "' was given"),
           Parsed::kUsageError;
  if (out_delim != nullptr && json)
    return usage_error("--output-delimiter does not apply to --json, whose fields are the "
                       "strings of an array"),
           Parsed::kUsageError;
  if (out_delim != nullptr && !fields_given)
    return usage_error("--output-delimiter needs -f"), Parsed::kUsageError;
  if (complement && !fields_given)
    return usage_error("--complement needs -f"), Parsed::kUsageError;
  // Called without -f too, where it returns early. It must follow the loop, since --complement may
  // come after -f.
  opt.fields.finish(complement);
  // Tested before -f, so that both together give JSON; the chosen fields are still in opt.fields.
  if (json)
    opt.format = Format::kJson;
  else if (fields_given)
    opt.format = Format::kFields;

  // A delimiter is a byte: a character of several bytes would split at each
  // of them. UTF-8 tells them, whatever the locale, so that a script behaves
  // the same in the C locale and on Windows.
  if (!delim_as_bytes) {
    // Steps by one byte, which is enough because the first length above 1 returns.
    for (std::string_view s = syntax.delims; !s.empty(); s.remove_prefix(1))
      if (const std::size_t n = utf8_length(s); n > 1)
        return usage_error("the delimiter '" + std::string(s.substr(0, n)) +
                           "' is a character of " + std::to_string(n) +
                           " bytes, and delimiters are bytes: to split at each of its bytes, "
                           "give them with --delimiter-bytes"),
               Parsed::kUsageError;
  }

  const char esc = syntax.esc;
  // A delimiter that is the escape would be read as an escape, and the
  // fields it was meant to part would run together.
  if (esc != '\0' && syntax.delims.find(esc) != std::string::npos)
    return usage_error("the delimiter " + quote_byte(esc) +
                       " is also the escape: the fields it parts would run together; choose "
                       "another escape with -e (-e '' for none) or another delimiter"),
           Parsed::kUsageError;
  // Drops repeated bytes but keeps the order, since the default output delimiter is the first
  // suitable one: ",;," becomes ",;".
  std::string delims;
  for (const char c : syntax.delims)
    if (delims.find(c) == std::string::npos)
      delims += c;
  syntax.delims = delims;

  const bool writes_back = opt.format == Format::kFields || opt.escaped_tokens;
  if (opt.format == Format::kFields) {
    // Built with a length, because a string made from "" would be empty, and an empty out_delim
    // means that no field is joined. By default, DELIMS of LF and "," with LF record ends gives
    // ",".
    if (out_delim != nullptr)
      opt.out_delim = *out_delim != '\0' ? out_delim : std::string(1, '\0'); // "" is NUL, as in cut
    else if (const std::size_t i = delims.find_first_not_of(opt.out_end); i != std::string::npos)
      opt.out_delim = delims.substr(i, 1); // not an LF that would end the output records
    // With an escape, the output must split back: the output delimiter is a
    // byte that a reader can split at, and that does not end the records.
    if (esc != '\0' && out_delim != nullptr) {
      const std::string &d = opt.out_delim;
      // Tested first, so that the checks below can judge the whole delimiter by d[0]. It is not
      // empty here, as "" has become a NUL.
      if (d.size() > 1)
        return usage_error("the output delimiter '" + d +
                           "' is not one byte: the fields could not be read back, since they "
                           "are split at bytes; give one byte, or --json, or -e '' to write "
                           "them as cut does"),
               Parsed::kUsageError;
      if (d[0] == esc)
        return usage_error("the output delimiter " + quote_byte(esc) +
                           " is the escape: the fields could not be read back; choose another "
                           "with --output-delimiter or -e"),
               Parsed::kUsageError;
      // Comes before the test against out_end, so that with -0 or -z, where NUL is also the record
      // end, this message is the one given.
      if (d[0] == '\0')
        return usage_error("the output delimiter NUL ends a record when read back: the fields "
                           "could not be; give another byte, or -e '' to write them as cut does"),
               Parsed::kUsageError;
      if (d[0] == opt.out_end)
        return usage_error("the output delimiter " + quote_byte(d[0]) +
                           " ends the output records: the fields could not be read back; give "
                           "another, or -e '' to write them as cut does"),
               Parsed::kUsageError;
    }
  }
  // Stands outside the block above because --escaped writes escapes as well, without -f.
  if (writes_back && esc != '\0' && (esc == '\n' || esc == '\r'))
    return usage_error("the escape " + quote_byte(esc) +
                       " is a byte of the line ends: the fields could not be read back; "
                       "choose another with -e"),
           Parsed::kUsageError;
  // The bytes a field is escaped for: DELIMS, a one-byte output delimiter,
  // CR and LF (so that no reader takes one for a line's end), and ESC.
  opt.escaped = delims;
  // A longer one gets here only when there is no escape. The default one is already in DELIMS, so
  // a byte may appear twice in the list.
  if (opt.out_delim.size() == 1)
    opt.escaped += opt.out_delim;
  if (esc != '\0') {
    opt.escaped += "\r\n";
    opt.escaped += esc;
  }
  return Parsed::kRun;
}

#ifdef _WIN32
std::vector<std::string> utf8_arguments() {
  int argc = 0;
  // Returns one block holding the pointers and the strings, released by the single LocalFree()
  // below; on failure it is null, the loop does not run and the result is empty.
  wchar_t **wargv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> args;
  for (int i = 0; wargv != nullptr && i < argc; ++i) {
    // Asked with no buffer, the call returns the size needed, including the NUL because the length
    // passed is -1.
    const int n = WideCharToMultiByte(CP_UTF8, 0, wargv[i], -1, nullptr, 0, nullptr, nullptr);
    // If the conversion fails, one byte is still made, so that pop_back() has something to remove
    // and the argument becomes "" instead of shifting those after it.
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

} // namespace stresep_split
