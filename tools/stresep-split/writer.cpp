// SPDX-License-Identifier: BSD-2-Clause
#include "writer.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#ifdef _WIN32
#include <io.h>
#endif

namespace stresep_split {

namespace {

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

// Escapes a field for the bytes it is read back with.
class Escaper {
public:
  Escaper(const std::string &bytes, char esc) : esc_(esc) {
    for (const char c : bytes)
      marked_[static_cast<unsigned char>(c)] = true;
  }
  bool needs(std::string_view s) const {
    return std::any_of(s.begin(), s.end(),
                       [this](char c) { return marked_[static_cast<unsigned char>(c)]; });
  }
  void append(std::string &out, std::string_view s) const {
    std::size_t i = 0;
    while (i < s.size() && !marked_[static_cast<unsigned char>(s[i])])
      ++i;
    if (i == s.size()) {
      out += s;
      return;
    }
    // The rest, escaped, in a buffer of the worst case's size: on the stack
    // for a short field.
    char small[256];
    std::string large;
    const std::size_t worst = 2 * (s.size() - i);
    if (worst > sizeof small)
      large.resize(worst);
    char *const start = worst > sizeof small ? large.data() : small;
    char *w = start;
    for (std::size_t j = i; j < s.size(); ++j) {
      const char c = s[j];
      *w = esc_; // kept only when c is marked
      w += marked_[static_cast<unsigned char>(c)];
      *w++ = c;
    }
    out.append(s.data(), i);
    out.append(start, static_cast<std::size_t>(w - start));
  }

private:
  char esc_;
  bool marked_[256] = {};
};

// A field written in slices, so that a long one is not gathered whole; the
// last byte written stays gathered, for the CR that ends a line.
constexpr std::size_t kSlice = Output::kBlock;

void write_escaped(const Escaper &escaper, Output &out, std::string_view f) {
  for (; f.size() > kSlice; f.remove_prefix(kSlice)) {
    escaper.append(out.text(), f.substr(0, kSlice));
    out.write_blocks(1);
  }
  escaper.append(out.text(), f);
}

void write_raw(Output &out, std::string_view f) {
  for (; f.size() > kSlice; f.remove_prefix(kSlice)) {
    out.text() += f.substr(0, kSlice);
    out.write_blocks(1);
  }
  out.text() += f;
}

} // namespace

void Output::write_out(std::size_t n) {
  if (fd_ < 0)
    return;
  if (!write_all(fd_, text_.data(), n)) {
    std::fprintf(stderr, "stresep-split: write error: %s\n", std::strerror(errno));
    std::exit(1);
  }
  text_.erase(0, n);
}

void Output::write_blocks(std::size_t keep) {
  if (text_.size() >= kBlock + keep)
    write_out((text_.size() - keep) / kBlock * kBlock);
}

void Output::flush() {
  if (!text_.empty())
    write_out(text_.size());
}

void warn(Output &out, const std::string &text) {
  out.flush();
  std::fprintf(stderr, "stresep-split: %s\n", text.c_str());
}

std::size_t utf8_length(std::string_view s) {
  const auto byte = [&s](std::size_t i) {
    return i < s.size() ? static_cast<unsigned char>(s[i]) : 0U;
  };
  const unsigned c = byte(0);
  if (c < 0x80)
    return s.empty() ? 0 : 1;
  std::size_t n;
  unsigned min = 0x80; // the second byte's bounds
  unsigned max = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    min = c == 0xE0 ? 0xA0 : 0x80; // no overlong forms
    max = c == 0xED ? 0x9F : 0xBF; // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    min = c == 0xF0 ? 0x90 : 0x80;
    max = c == 0xF4 ? 0x8F : 0xBF; // up to U+10FFFF
  } else {
    return 0;
  }
  for (std::size_t i = 1; i < n; ++i, min = 0x80, max = 0xBF)
    if (byte(i) < min || byte(i) > max)
      return 0;
  return n;
}

namespace {
// The maximal subpart at the start of s, which is not valid UTF-8: the lead
// byte and the continuation bytes that could still have followed it.
std::size_t maximal_subpart(std::string_view s) {
  const auto c = static_cast<unsigned char>(s[0]);
  std::size_t n;
  unsigned min = 0x80;
  unsigned max = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    min = c == 0xE0 ? 0xA0 : 0x80;
    max = c == 0xED ? 0x9F : 0xBF;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    min = c == 0xF0 ? 0x90 : 0x80;
    max = c == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 1;
  }
  std::size_t i = 1;
  for (; i < n && i < s.size(); ++i, min = 0x80, max = 0xBF) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < min || b > max)
      break;
  }
  return i;
}
} // namespace

void append_json_string(std::string &out, std::string_view s, Output *output) {
  out += '"';
  while (!s.empty()) {
    if (output != nullptr && out.size() >= 2 * Output::kBlock)
      output->write_blocks(1); // a long field is written as it goes
    const auto c = static_cast<unsigned char>(s[0]);
    std::size_t n = 1;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if ((n = utf8_length(s)) > 0) {
      out.append(s.data(), n);
    } else {
      n = maximal_subpart(s);
      out += "\xEF\xBF\xBD"; // U+FFFD
    }
    s.remove_prefix(n);
  }
  out += '"';
}

bool cut_records(FieldReader &reader, const Options &opt, Output &out, Place &at, bool &noted) {
  // In locals: what is stored in the output could be taken to change opt's.
  const Format format = opt.format;
  const bool per_record = opt.per_record;
  const char out_end = opt.out_end;
  const char esc = opt.syntax.esc;
  const bool only_delimited = opt.only_delimited;
  const bool escape = esc != '\0' && (format == Format::kFields || opt.escaped_tokens);
  const Escaper escaper(opt.escaped, esc);
  // A field the reader read as it lies holds no byte it stops at: when those
  // are all the bytes to escape, such a field is written as it is.
  const bool plain_needs_none = std::all_of(opt.escaped.begin(), opt.escaped.end(),
                                            [&reader](char c) { return reader.stops(c); });
  std::string &text = out.text();
  while (reader.next_record()) {
    ++at.line;
    const std::size_t mark = text.size();
    bool note = false;
    bool last_empty = false; // the last field written was empty
    if (format == Format::kJson)
      text += '[';
    std::size_t field = 0;
    bool first = true;
    for (;;) {
      const std::size_t want = opt.fields.next_after(field);
      if (want == 0) {
        if (only_delimited && field == 0)
          reader.skip_fields(1); // -s needs to know whether field 1 ends the record
        reader.skip_record();
        break;
      }
      if (want > field + 1) {
        field += reader.skip_fields(want - field - 1);
        if (reader.record_done())
          break;
      }
      std::string_view f;
      if (!reader.field(f))
        break;
      ++field;
      if (only_delimited && reader.record_done() && !reader.delimited())
        break; // left out: nothing of it is written
      switch (format) {
      case Format::kTokens:
        if (escape && !(plain_needs_none && reader.plain()))
          write_escaped(escaper, out, f);
        else
          write_raw(out, f);
        text += out_end;
        break;
      case Format::kFields:
        if (!first)
          text += opt.out_delim;
        if (escape && plain_needs_none && reader.plain()) {
          write_raw(out, f);
        } else if (escape) {
          write_escaped(escaper, out, f);
        } else {
          note = note || escaper.needs(f);
          write_raw(out, f);
        }
        last_empty = f.empty();
        break;
      case Format::kJson:
        if (!first)
          text += ',';
        append_json_string(text, f, &out);
        break;
      }
      first = false;
      if (reader.record_done())
        break;
      out.write_blocks(1);
    }
    reader.skip_record(); // the rest of the line after a NUL
    const bool dropped = only_delimited && !reader.delimited();
    if (dropped) {
      text.resize(mark); // nothing of it was written out: see above
      note = false;
    }
    if (format == Format::kJson && !dropped)
      text += ']';
    // Reading the output back takes away a CR just before its LF. A field's
    // CR is escaped; after the output delimiter's before an empty last field
    // a second CR is written, for reading to take away. (With -e '', the
    // bytes are cut's.)
    if (format == Format::kFields && out_end == '\n' && escape && last_empty && !dropped &&
        !text.empty() && text.back() == '\r')
      text += '\r';
    if (format != Format::kTokens && !dropped)
      text += out_end;
    if (per_record || reader.nul() || (note && !noted))
      out.flush();
    else
      out.write_blocks();
    if (note && !noted) {
      noted = true;
      warn(out, std::string(at.file) + ":" + std::to_string(at.line) +
                    ": a field holds a delimiter; with -e '' it is written as it is, as cut "
                    "writes it, and the output does not split back into the same fields (noted "
                    "once)");
    }
    if (reader.nul()) {
      warn(out, std::string(at.file) + ":" + std::to_string(at.line) +
                    ": a NUL byte ends the line early: the rest of the line is left out");
      at.failed = true;
    }
    at.line += reader.joined(); // the lines that its escaped LFs joined to it
  }
  out.flush();
  return !reader.error();
}

} // namespace stresep_split
