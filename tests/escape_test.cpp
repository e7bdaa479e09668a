// SPDX-License-Identifier: BSD-2-Clause
// The write side: escaping a token so that stresep() splits it back whole.
#include <stresep.hpp>

#include "stresep_core.hpp"

#include <cstddef>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The fields of `line`, split with stresep() through the range, which takes
// esc as the escaper does also when the program is built with the other
// signedness of char (stresep_tests_other_char).
std::vector<std::string> split(std::string line, const char *delim, int esc) {
  std::vector<std::string> out;
  for (char *token : stresep_tokens(line, delim, esc))
    out.emplace_back(token);
  return out;
}

// Escapes each field and joins them with `joiner`.
std::string join(const std::vector<std::string> &fields, char joiner, const char *delim, int esc) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0)
      line += joiner;
    EXPECT_TRUE(stresep_escape_append(line, fields[i], delim, esc)) << fields[i];
  }
  return line;
}

TEST(Escape, Examples) {
  struct Case {
    const char *token, *delim;
    int esc;
    const char *want;
  } const cases[] = {
      {"London, UK", ",", '\\', "London\\, UK"},
      {"a\\b", ",", '\\', "a\\\\b"},
      {"plain", ",;", '%', "plain"},
      {"", ",", '\\', ""},
      {",;%", ",;", '%', "%,%;%%"},
      {"a,b", ",", ',', "a,,b"}, // the escape is also a delimiter
      {"a,b", "", '\\', "a,b"},  // nothing to escape
      {"a,b", ";", 0, "a,b"},    // no escape, and no delimiter in the token
  };
  for (const Case &c : cases) {
    char out[32];
    const std::size_t n = stresep_escape(out, sizeof out, c.token, c.delim, c.esc);
    EXPECT_EQ(n, std::string(c.want).size()) << c.token;
    EXPECT_STREQ(out, c.want) << c.token;
  }
}

TEST(Escape, IsConstexpr) {
  constexpr auto escaped = [] {
    struct {
      char s[8] = {};
      std::size_t n = 0;
    } r;
    r.n = stresep_escape(r.s, sizeof r.s, "a,b", ",", '%');
    return r;
  }();
  static_assert(escaped.n == 4 && escaped.s[1] == '%' && escaped.s[2] == ',');
  static_assert(stresep_escape(nullptr, 0, "a,b", ",", 0) == stresep_unrepresentable);
}

TEST(Escape, UnrepresentableIsReported) {
  char out[16] = "untouched";
  // esc 0, or an escape no char can hold: a delimiter cannot be escaped.
  EXPECT_EQ(stresep_escape(out, sizeof out, "a,b", ",", 0), stresep_unrepresentable);
  EXPECT_EQ(stresep_escape(out, sizeof out, "a,b", ",", 300), stresep_unrepresentable);
  // A NUL would end the string.
  EXPECT_EQ(stresep_escape(out, sizeof out, std::string_view("a\0b", 3), ",", '\\'),
            stresep_unrepresentable);
  EXPECT_STREQ(out, "untouched");
  std::string line = "kept";
  EXPECT_FALSE(stresep_escape_append(line, "x,y", ",", 0));
  EXPECT_EQ(line, "kept");
  EXPECT_FALSE(stresep_escape_append(line, std::string_view("x\0y", 3), ",", '\\'));
  EXPECT_EQ(line, "kept");
}

// One escaper writes many tokens as the one-token forms do, whatever came
// before: nothing of one token stays behind for the next.
TEST(Escape, EscaperWritesManyTokens) {
  const stresep_escaper escaper(",;", '%');
  const std::string_view tokens[] = {"a,b", std::string_view("x\0y", 3), "", "%;", "plain"};
  std::string line, one_by_one;
  for (const std::string_view token : tokens) {
    EXPECT_EQ(escaper.append(line, token), stresep_escape_append(one_by_one, token, ",;", '%'));
    char out[16], alone[16];
    const std::size_t n = escaper.escape(out, sizeof out, token);
    EXPECT_EQ(n, stresep_escape(alone, sizeof alone, token, ",;", '%'));
    if (n < sizeof out) {
      EXPECT_STREQ(out, alone);
    }
  }
  EXPECT_EQ(line, "a%,b%%%;plain");
  EXPECT_EQ(line, one_by_one);
}

TEST(Escape, BufferOneByteShort) {
  // "a%,b" needs 4 bytes and its NUL: 4 is one short, and writes nothing.
  char out[5];
  std::memset(out, 'z', sizeof out);
  EXPECT_EQ(stresep_escape(out, 4, "a,b", ",", '%'), 4u);
  EXPECT_EQ(std::string(out, sizeof out), "zzzzz");
  EXPECT_EQ(stresep_escape(out, 5, "a,b", ",", '%'), 4u);
  EXPECT_STREQ(out, "a%,b");
  EXPECT_EQ(stresep_escape(nullptr, 0, "", ",", '%'), 0u);
}

TEST(Escape, EscapeAboveSevenBitsFollowsCharSignedness) {
  const char e9 = static_cast<char>(0xE9);
  const std::string token = std::string("a") + e9 + ",b";
  // (char)0xE9 is the escape on both signednesses; the other form of the
  // value matches no char, so the token then cannot be written.
  const int as_char = e9, other = as_char == 0xE9 ? -23 : 0xE9;
  std::string line;
  ASSERT_TRUE(stresep_escape_append(line, token, ",", as_char));
  EXPECT_EQ(line, std::string("a") + e9 + e9 + e9 + ",b");
  EXPECT_EQ(split(line, ",", as_char), std::vector<std::string>{token});
  EXPECT_FALSE(stresep_escape_append(line, token, ",", other));
}

// The header and the routine each spell out which byte esc stands for; they
// must agree on every value, of either sign and out of range.
TEST(Escape, TakesEscAsTheRoutineDoes) {
  for (int esc = -300; esc <= 600; ++esc)
    ASSERT_EQ(stresep_detail::escape_byte(esc), stresep_internal::escape_byte(esc)) << esc;
}

// Random fields of every byte but NUL, joined with a delimiter of the set and
// split again: the same fields come back, for sets of 1 to 16 bytes, escapes
// of either sign, and the escape inside the set.
TEST(Escape, RoundTripsThroughStresep) {
  std::mt19937 rng(7);
  for (int round = 0; round < 3000; ++round) {
    std::string delim;
    const std::size_t set_size = 1 + rng() % 16;
    while (delim.size() < set_size) {
      const char c = static_cast<char>(1 + rng() % 255);
      if (delim.find(c) == std::string::npos)
        delim += c;
    }
    const char esc = round % 4 == 0 ? delim[rng() % delim.size()]
                                    : static_cast<char>(1 + rng() % 255); // may be above 0x7F
    std::vector<std::string> fields(1 + rng() % 6);
    for (std::string &f : fields) {
      f.resize(rng() % 12);
      for (char &c : f) {
        // Mostly bytes of the set and the escape, so that most fields need escapes.
        const unsigned pick = rng() % 4;
        c = pick == 0   ? esc
            : pick == 1 ? delim[rng() % delim.size()]
                        : static_cast<char>(1 + rng() % 255);
      }
    }
    // The joiner is a delimiter that is not the escape (which always escapes).
    std::string joiners = delim;
    std::erase(joiners, esc);
    if (joiners.empty())
      fields.resize(1);
    const char joiner = joiners.empty() ? '\0' : joiners[rng() % joiners.size()];
    const std::string line = join(fields, joiner, delim.c_str(), esc);
    ASSERT_EQ(split(line, delim.c_str(), esc), fields) << "round " << round;
  }
}

// A token that views the string it is appended to: as std::string::append
// takes it, whether or not the string reallocates as it grows.
TEST(Escape, AppendsAViewOfItsOwnString) {
  const stresep_escaper escaper(",", '\\');
  for (const std::size_t length : {3u, 40u, 1000u}) {
    std::string line(length, 'x');
    line[0] = ',';
    line.shrink_to_fit();
    const std::string want = line + "\\" + line;
    ASSERT_TRUE(escaper.append(line, line));
    EXPECT_EQ(line, want) << length;
  }
  std::string tail = "a,b";
  ASSERT_TRUE(escaper.append(tail, std::string_view(tail).substr(1)));
  EXPECT_EQ(tail, "a,b\\,b");
}

// Records as stresep-split reads them: a record ends at an LF that no escape
// makes literal, a CR just before that LF is taken away unless it is escaped,
// and the record is then split into its fields.
std::vector<std::vector<std::string>> read_records(const std::string &text, const char *delim,
                                                   char esc) {
  std::vector<std::vector<std::string>> records;
  std::string record;
  bool escaped = false; // the last byte of record was made literal
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (esc != '\0' && c == esc && i + 1 < text.size()) {
      record += c;
      record += text[++i];
      escaped = true;
    } else if (c == '\n') {
      if (!escaped && !record.empty() && record.back() == '\r')
        record.pop_back();
      records.push_back(split(record, delim, esc));
      record.clear();
      escaped = false;
    } else {
      record += c;
      escaped = false;
    }
  }
  if (!record.empty())
    records.push_back(split(record, delim, esc));
  return records;
}

// Writes each record's fields joined by `joiner`, each record ended by LF.
std::string write_records(const stresep_escaper &escaper,
                          const std::vector<std::vector<std::string>> &records, char joiner) {
  std::string text;
  for (const std::vector<std::string> &fields : records) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i > 0)
        text += joiner;
      EXPECT_TRUE(escaper.append(text, fields[i])) << fields[i];
    }
    text += '\n';
  }
  return text;
}

TEST(EscapeRecords, NewlinesAndCarriageReturnsAreEscaped) {
  const auto escaper = stresep_escaper::for_records(",", '\\');
  const std::vector<std::vector<std::string>> records = {
      {"Ada", "London, UK", "two\nlines", "42"}, {"cr\rin", "crlf\r\n", "end\r"}, {""}};
  const std::string text = write_records(escaper, records, ',');
  EXPECT_EQ(text, "Ada,London\\, UK,two\\\nlines,42\ncr\\\rin,crlf\\\r\\\n,end\\\r\n\n");
  EXPECT_EQ(read_records(text, ",", '\\'), records);
  // The plain escaper leaves the LF bare: the record reads back as two.
  const std::string bare = write_records(stresep_escaper(",", '\\'), {records[0]}, ',');
  EXPECT_EQ(read_records(bare, ",", '\\'),
            (std::vector<std::vector<std::string>>{{"Ada", "London, UK", "two"}, {"lines", "42"}}));
}

TEST(EscapeRecords, RefusesAnEscapeThatNoRecordSplitsBackWith) {
  struct Case {
    const char *delim;
    int esc;
    bool refused;
  } const cases[] = {
      {",", ',', true},    // the escape is the delimiter
      {",;", ';', true},   // ... one of them
      {",", '\n', true},   // the escape is the end of a record
      {",", '\r', false},  // a CR is an escape like another
      {",", '\\', false},  //
      {"\n,", '\\', false} // an LF among the delimiters is escaped as one
  };
  for (const Case &c : cases) {
    const auto escaper = stresep_escaper::for_records(c.delim, c.esc);
    char out[16] = "untouched";
    std::string line = "kept";
    if (c.refused) {
      EXPECT_EQ(escaper.escape(out, sizeof out, "plain"), stresep_unrepresentable) << c.esc;
      EXPECT_FALSE(escaper.append(line, "plain")) << c.esc;
      EXPECT_STREQ(out, "untouched");
      EXPECT_EQ(line, "kept");
    } else {
      EXPECT_EQ(escaper.escape(out, sizeof out, "plain"), 5u) << c.esc;
      EXPECT_TRUE(escaper.append(line, "a\nb")) << c.esc;
      EXPECT_EQ(line, std::string("kepta") + static_cast<char>(c.esc) + "\nb");
    }
  }
  // No escape: a field with nothing to escape is written, one with an LF or
  // a CR is not.
  const auto none = stresep_escaper::for_records(",", 0);
  std::string line;
  EXPECT_TRUE(none.append(line, "plain"));
  EXPECT_FALSE(none.append(line, "a\nb"));
  EXPECT_FALSE(none.append(line, "a\rb"));
  EXPECT_EQ(line, "plain");
  static_assert(stresep_escaper::for_records(",", '\\').escape(nullptr, 0, "a\nb") == 4);
  static_assert(stresep_escaper::for_records(",", ',').escape(nullptr, 0, "") ==
                stresep_unrepresentable);
}

// Random records of every byte but NUL, LFs and CRs among them, written with
// for_records() and read back as stresep-split reads them.
TEST(EscapeRecords, RandomRecordsReadBack) {
  std::mt19937 rng(4);
  const char escapes[] = {'\\', '%', '\r', static_cast<char>(0xE9)};
  for (int round = 0; round < 2000; ++round) {
    const std::string delim = round % 2 ? "," : ",;\t";
    const char esc = escapes[rng() % sizeof escapes];
    const auto escaper = stresep_escaper::for_records(delim.c_str(), esc);
    std::vector<std::vector<std::string>> records(1 + rng() % 4);
    for (auto &fields : records) {
      fields.resize(1 + rng() % 5);
      for (std::string &f : fields) {
        f.resize(rng() % 10);
        for (char &c : f) {
          const unsigned pick = rng() % 6;
          c = pick == 0   ? '\n'
              : pick == 1 ? '\r'
              : pick == 2 ? esc
              : pick == 3 ? delim[rng() % delim.size()]
                          : static_cast<char>(1 + rng() % 255);
        }
      }
    }
    const std::string text = write_records(escaper, records, delim[0]);
    ASSERT_EQ(read_records(text, delim.c_str(), esc), records) << "round " << round;
  }
}

} // namespace
