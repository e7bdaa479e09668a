// SPDX-License-Identifier: BSD-2-Clause
// stresep.hpp - the tokens of a string as a C++ range, split in place by
// stresep() as the loop reads them; the write side, which escapes a token so
// that it splits back whole; and a splitter that leaves the rest of the string
// where it is.
//
//   char line[] = "alpha,be\\,ta,,gamma";
//   for (char *token : stresep_tokens(line, ",", '\\'))
//     std::puts(token);         // "alpha", "be,ta", "", "gamma"
//
// The range calls the library's _stresep(), so a program that uses it links
// with -lstresep (the CMake targets and pkg-config give it); the escaping and
// the splitter are in this header alone and need nothing linked.
//
// The range is a thin, allocation-free wrapper over the cursor that stresep()
// takes: each token is one call, with the same results and edits to the
// buffer (see stresep.h). A token is split when it is first read (*it), not
// when the iterator advances: stepping over a token that was never read
// splits it then, to find where the next one starts. So a loop or a view
// (views::take, drop, take_while, transform) splits no token that it does not
// read or pass, and rest() is the part of the string that nothing has read or
// passed yet: after `tokens | views::take(2)`, the string from the third
// token on. A token that was read but not passed (the last one before a
// `break`, or the one that stopped take_while) stays the range's current
// token: the range keeps its place, and the next loop over it starts with
// that token. It is a single-pass input range, not a view (a view would be
// copied into a pipeline, and rest() would not see what the pipeline took).
// It cannot be copied, only moved: a copy would share the string and the
// cursor, and tokens taken through one would be lost to the other. A move
// hands the place over and leaves the range moved from empty (no tokens,
// rest() null); iterators of the range moved from are no longer valid.
// The string and delimiter set must outlive the loops: a temporary
// std::string does not compile as the buffer, and with clang, the pointer
// into one (make().data()) is warned of (-Wdangling-gsl, on by default).
//
// esc defaults to 0, no escape, as stresep() with 0 is strsep(): a loop
// written for strsep() keeps its tokens. stresep-split's default, '\\', is
// that of the records it reads; pass it here for those.
//
// Escapes above 0x7F: everywhere in this header, esc is compared with the
// bytes as the program's own plain char, so (char)0xE9 or '\xE9' is the byte
// 0xE9 whether the program is built with the platform's signedness or with
// -funsigned-char or -fsigned-char. The library compares with its own char,
// the platform's (stresep.h): the range hands it the value that means the
// same byte there, so the range, the splitter and the escaper agree on every
// esc. Where the signedness is the platform's, that value is esc itself.
#ifndef STRESEP_HPP
#define STRESEP_HPP

#if !defined(__cplusplus) || __cplusplus < 202002L
#error "stresep.hpp needs C++20 (-std=c++20); from C or older C++, include stresep.h"
#endif

#include <stresep.h>

#include <cstddef>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>

// The buffer and delim are held, not copied: with clang, a range made from a
// pointer into a temporary is warned of.
#if defined(__has_cpp_attribute)
#if __has_cpp_attribute(clang::lifetimebound)
#define STRESEP_LIFETIMEBOUND_ [[clang::lifetimebound]]
#endif
#if __has_cpp_attribute(gsl::Pointer)
#define STRESEP_POINTER_ [[gsl::Pointer(char)]]
#endif
#endif
#ifndef STRESEP_LIFETIMEBOUND_
#define STRESEP_LIFETIMEBOUND_
#endif
#ifndef STRESEP_POINTER_
#define STRESEP_POINTER_
#endif

namespace stresep_detail {
// The byte that matches esc, as the program's plain char, or NUL when none can.
constexpr char escape_byte(int esc) noexcept {
  return static_cast<int>(static_cast<char>(esc)) == esc ? static_cast<char>(esc) : '\0';
}

// Whether the library's plain char is signed: asked of the library itself,
// once, since the program may be built with the other signedness.
inline bool library_char_is_signed() noexcept {
  static const bool is_signed = [] {
    char probe[] = {static_cast<char>(0x80), '\0'};
    char *cursor = probe;
    _stresep(&cursor, "", -128); // an escape only where 0x80 reads as -128
    return probe[0] == '\0';
  }();
  return is_signed;
}

// esc as the library must get it to match the byte that esc is to the
// program; 0 when it is no byte.
inline int library_escape(int esc) noexcept {
  const auto byte = static_cast<unsigned char>(escape_byte(esc));
  if (byte < 0x80)
    return byte;
  return library_char_is_signed() ? byte - 256 : byte;
}
} // namespace stresep_detail

class STRESEP_POINTER_ stresep_tokens {
public:
  // Splits `string`, a writable NUL-terminated string (or null, for no
  // tokens), at the bytes of `delim`, with `esc` as the escape (0 for none).
  constexpr stresep_tokens(char *string STRESEP_LIFETIMEBOUND_,
                           const char *delim STRESEP_LIFETIMEBOUND_, int esc = 0) noexcept
      : cursor_(string), delim_(delim), esc_(esc) {}
  // Splits the bytes of `string` in place, through its terminator.
  stresep_tokens(std::string &string STRESEP_LIFETIMEBOUND_,
                 const char *delim STRESEP_LIFETIMEBOUND_, int esc = 0) noexcept
      : stresep_tokens(string.data(), delim, esc) {}
  // A temporary would be gone before the first token is read.
  stresep_tokens(std::string &&, const char *, int = 0) = delete;

  // Move-only: see above.
  constexpr stresep_tokens(stresep_tokens &&other) noexcept
      : cursor_(other.cursor_), delim_(other.delim_), esc_(other.esc_), token_(other.token_),
        read_(other.read_) {
    other.cursor_ = nullptr;
    other.read_ = false;
  }
  constexpr stresep_tokens &operator=(stresep_tokens &&other) noexcept {
    if (this != &other) {
      cursor_ = other.cursor_;
      delim_ = other.delim_;
      esc_ = other.esc_;
      token_ = other.token_;
      read_ = other.read_;
      other.cursor_ = nullptr;
      other.read_ = false;
    }
    return *this;
  }
  stresep_tokens(const stresep_tokens &) = delete;
  stresep_tokens &operator=(const stresep_tokens &) = delete;

  class iterator {
  public:
    using iterator_concept = std::input_iterator_tag;
    using value_type = char *;
    using difference_type = std::ptrdiff_t;

    constexpr iterator() noexcept = default;

    // The current token, NUL-terminated in place: split on the first read.
    char *operator*() const noexcept { return range_->read(); }
    // Passes the current token, splitting it first if it was never read.
    iterator &operator++() noexcept {
      range_->read();
      range_->read_ = false;
      return *this;
    }
    void operator++(int) noexcept { ++*this; }

    friend constexpr bool operator==(const iterator &it, std::default_sentinel_t /*end*/) noexcept {
      return it.done();
    }

  private:
    friend class stresep_tokens;
    constexpr explicit iterator(stresep_tokens *range) noexcept : range_(range) {}
    constexpr bool done() const noexcept { return range_->done(); }

    stresep_tokens *range_ = nullptr;
  };

  // An iterator at the range's current token. The range holds the place, so
  // a later begin() resumes where the last loop stopped.
  constexpr iterator begin() noexcept { return iterator(this); }
  constexpr std::default_sentinel_t end() const noexcept { return {}; }

  // What is left to split, after the tokens read or passed: the cursor, null
  // once the string is used up.
  constexpr char *rest() const noexcept { return cursor_; }

private:
  char *read() noexcept {
    if (!read_) {
      token_ = _stresep(&cursor_, delim_, stresep_detail::library_escape(esc_));
      read_ = true;
    }
    return token_;
  }
  // No token left: none split and waiting, and nothing more to split.
  constexpr bool done() const noexcept { return read_ ? token_ == nullptr : cursor_ == nullptr; }

  char *cursor_;
  const char *delim_;
  int esc_;
  char *token_ = nullptr;
  bool read_ = false; // token_ is the current token, split and not yet passed
};

// Writing tokens back.
//
//   char out[32];
//   std::size_t n = stresep_escape(out, sizeof out, "London, UK", ",", '\\');
//   // out is "London\\, UK" (n = 11): stresep() with "," and '\\' gives
//   // "London, UK" back.
//
// Every byte of the token that is in delim, or that matches esc, gets the
// escape byte in front of it, so that splitting the result with the same
// delim and esc yields the token. A token cannot be written back when it
// holds a NUL byte (it would end the string), or when it holds a byte to
// escape and esc is 0 or matches no char: both are reported, never written
// wrongly. Join the tokens with a byte of delim that is not esc: a byte that
// is both is always an escape, and separates nothing.
//
// Records, lines of a file that stresep-split (or Python's csv, with
// escapechar and QUOTE_NONE) reads back, take the escaper for_records(): it
// escapes LF and CR too, so that a field's newline does not end its record
// and its CR is not taken for half of a CRLF line end. Join the fields with a
// byte of delim and end each record with LF:
//
//   const auto escaper = stresep_escaper::for_records(",", '\\');
//   std::string record;
//   for (std::string_view field : {"Ada", "London, UK", "two\nlines", "42"}) {
//     if (!record.empty())
//       record += ',';
//     if (!escaper.append(record, field))
//       return 1; // a NUL in the field
//   }
//   record += '\n'; // Ada,London\, UK,two\<LF>lines,42<LF>
//   std::fwrite(record.data(), 1, record.size(), file); // opened "wb"
//
// for_records() refuses, as stresep-split does, an esc that is a byte of
// delim or LF: no record could be split back. Such an escaper writes no
// token (each is reported as one that cannot be written back).

// What stresep_escape() returns for a token that cannot be written back.
inline constexpr std::size_t stresep_unrepresentable = static_cast<std::size_t>(-1);

namespace stresep_detail {
// The bytes that need an escape in front of them: those of delim and the
// escape; and NUL, which no escape can save.
class Marked {
public:
  constexpr Marked(const char *delim, char e) noexcept {
    mark('\0');
    mark(e);
    for (; *delim != '\0'; ++delim)
      mark(*delim);
  }
  constexpr bool operator()(char c) const noexcept { return byte_[static_cast<unsigned char>(c)]; }
  constexpr void mark(char c) noexcept { byte_[static_cast<unsigned char>(c)] = true; }

private:
  bool byte_[256] = {};
};

// The escaped length of token, or stresep_unrepresentable.
constexpr std::size_t escaped_size(std::string_view token, const Marked &marked, char e) noexcept {
  std::size_t n = token.size();
  for (const char c : token)
    n += marked(c);
  // Something to escape: that needs a usable escape, and no NUL in the token.
  if (n > token.size() && (e == '\0' || token.find('\0') != std::string_view::npos))
    return stresep_unrepresentable;
  return n;
}

// Writes token escaped to out, which has room for n bytes as escaped_size()
// gave, or for twice the token; returns the end.
constexpr char *write_escaped(char *out, std::string_view token, const Marked &marked,
                              char e) noexcept {
  for (const char c : token) {
    *out = e; // kept only when c is marked
    out += marked(c);
    *out++ = c;
  }
  return out;
}
} // namespace stresep_detail

// Escapes tokens for one delimiter set and escape. It holds a table of the
// bytes to escape: build it once to write many tokens.
class stresep_escaper {
public:
  constexpr stresep_escaper(const char *delim, int esc) noexcept
      : e_(stresep_detail::escape_byte(esc)), marked_(delim, e_) {}

  // The escaper for records that end at LF: LF and CR escaped as well. An
  // esc that is a byte of delim or LF is refused: nothing is written.
  static constexpr stresep_escaper for_records(const char *delim, int esc) noexcept {
    stresep_escaper escaper(delim, esc);
    escaper.marked_.mark('\n');
    escaper.marked_.mark('\r');
    if (const char e = escaper.e_; e != '\0') {
      escaper.refused_ = e == '\n';
      for (const char *d = delim; *d != '\0'; ++d)
        escaper.refused_ = escaper.refused_ || *d == e;
    }
    return escaper;
  }

  // Writes `token`, escaped, to out[0..size) and NUL-terminates it when it
  // fits. Returns the escaped length (without the NUL): when it is size or
  // more, nothing is written, and a buffer of that length plus one holds it.
  // Returns stresep_unrepresentable when the token cannot be written back.
  constexpr std::size_t escape(char *out, std::size_t size, std::string_view token) const noexcept {
    const std::size_t n =
        refused_ ? stresep_unrepresentable : stresep_detail::escaped_size(token, marked_, e_);
    if (n == stresep_unrepresentable || n >= size)
      return n;
    if (n == token.size())
      std::char_traits<char>::copy(out, token.data(), n);
    else
      stresep_detail::write_escaped(out, token, marked_, e_);
    out[n] = '\0';
    return n;
  }

  // Appends `token`, escaped, to `out`. Returns false, and leaves `out` as it
  // was, when the token cannot be written back. It grows `out`, so it is not
  // noexcept: it throws what std::string throws when it grows
  // (std::bad_alloc, std::length_error), and `out` is then left as it was.
  bool append(std::string &out, std::string_view token) const {
    if (refused_)
      return false;
    if (e_ == '\0') {
      // Only a token with nothing to escape can be written.
      if (stresep_detail::escaped_size(token, marked_, e_) == stresep_unrepresentable)
        return false;
      out += token;
      return true;
    }
    const std::size_t at = out.size();
    // A token that views out itself would dangle once out grows: escape a copy.
    if (!token.empty() && !std::less<const char *>()(token.data(), out.data()) &&
        std::less<const char *>()(token.data(), out.data() + at))
      return append(out, std::string(token));
    // One pass, into room for the worst case. A NUL is marked, so only a token
    // that grew can hold one: only then is it looked for.
    out.resize(at + 2 * token.size());
    const char *end = stresep_detail::write_escaped(out.data() + at, token, marked_, e_);
    const auto n = static_cast<std::size_t>(end - (out.data() + at));
    if (n > token.size() && token.find('\0') != std::string_view::npos) {
      out.resize(at);
      return false;
    }
    out.resize(at + n);
    return true;
  }

private:
  char e_;
  stresep_detail::Marked marked_;
  bool refused_ = false;
};

// stresep_escaper(delim, esc).escape(out, size, token), for one token.
constexpr std::size_t stresep_escape(char *out, std::size_t size, std::string_view token,
                                     const char *delim, int esc) noexcept {
  return stresep_escaper(delim, esc).escape(out, size, token);
}

// stresep_escaper(delim, esc).append(out, token), for one token; it throws
// as that does.
inline bool stresep_escape_append(std::string &out, std::string_view token, const char *delim,
                                  int esc) {
  return stresep_escaper(delim, esc).append(out, token);
}

// Splitting without moving the rest of the string.
//
//   char line[] = "ab\\,cd,e";
//   const stresep_splitter split(",", '\\');     // built once, for many calls
//   char *cursor = line;
//   while (char *token = split.next(&cursor))
//     std::puts(token);                          // "ab,cd", "e"
//
// Each call returns the same token as stresep(stringp, delim, esc) and sets
// the cursor to null at the same call, but it edits only the token's own
// bytes: the escapes are removed by writing the token's bytes towards its
// start, and the bytes from the token's end through the delimiter that ended
// it hold NUL. The rest of the string is neither read nor moved, so the
// cursor points at the byte after that delimiter as it stood on entry, and a
// call costs the length of its token, where one of stresep() that removes an
// escape costs the length of the whole rest of the string. esc is the
// program's char, as for the range (see the top). Nothing is exported: it is
// all in this header.

namespace stresep_detail {
// What a byte is to the scan.
enum class Stop : unsigned char { kNone, kEnd, kEscape };

// Ends the token at s, a delimiter or the terminator, which is never written.
constexpr char *end_token(char **stringp, char *tok, char *s) noexcept {
  if (*s == '\0') {
    *stringp = nullptr;
  } else {
    *s = '\0';
    *stringp = s + 1;
  }
  return tok;
}

// Moves the bytes of a token that holds escapes towards its start, from its
// first escape at s up to the delimiter or terminator that ends it, and ends
// it as stresep() would. The byte after an escape is kept untested, but for
// the terminator: a trailing escape is dropped.
template <class Classify>
constexpr char *finish_unmoved(char **stringp, char *tok, char *s,
                               const Classify &classify) noexcept {
  char *w = s;
  for (;;) {
    const Stop what = classify(*s);
    if (what == Stop::kEscape) {
      if (*++s == '\0') { // a trailing escape: the terminator is the last byte
        while (w != s)
          *w++ = '\0';
        *stringp = nullptr;
        return tok;
      }
      *w++ = *s++;
      continue;
    }
    if (what == Stop::kEnd) {
      while (w != s)
        *w++ = '\0';
      return end_token(stringp, tok, s);
    }
    *w++ = *s++;
  }
}

// Splits the token at *stringp: the scan, with no write up to the first
// escape, then the copy.
template <class Classify>
constexpr char *split_unmoved(char **stringp, const Classify &classify) noexcept {
  char *const tok = *stringp;
  if (tok == nullptr)
    return nullptr;
  char *s = tok;
  Stop what;
  while ((what = classify(*s)) == Stop::kNone)
    ++s;
  if (what == Stop::kEscape)
    return finish_unmoved(stringp, tok, s, classify);
  return end_token(stringp, tok, s);
}
} // namespace stresep_detail

// Splits tokens for one delimiter set and escape, with a table of the bytes
// that stop the scan: build it once for many calls. delim is read only here.
class stresep_splitter {
public:
  constexpr stresep_splitter(const char *delim, int esc) noexcept {
    stop_[0] = stresep_detail::Stop::kEnd;
    for (; *delim != '\0'; ++delim)
      stop_[static_cast<unsigned char>(*delim)] = stresep_detail::Stop::kEnd;
    // After the delimiters: a byte that is both is an escape.
    if (const char e = stresep_detail::escape_byte(esc); e != '\0')
      stop_[static_cast<unsigned char>(e)] = stresep_detail::Stop::kEscape;
  }

  // The next token at *stringp, as stresep() gives it, the rest not moved.
  constexpr char *next(char **stringp) const noexcept {
    return stresep_detail::split_unmoved(
        stringp, [this](char c) { return stop_[static_cast<unsigned char>(c)]; });
  }

private:
  stresep_detail::Stop stop_[256] = {};
};

// One call of stresep_splitter(delim, esc).next(stringp), without the table:
// delim is looked through for each byte, so keep it short, or build a
// stresep_splitter. Like stresep(), it reads neither delim nor the string when
// *stringp is null.
constexpr char *stresep_unmoved(char **stringp, const char *delim, int esc) noexcept {
  const char e = stresep_detail::escape_byte(esc);
  return stresep_detail::split_unmoved(stringp, [delim, e](char c) {
    if (c == e && e != '\0')
      return stresep_detail::Stop::kEscape;
    if (c == '\0')
      return stresep_detail::Stop::kEnd;
    for (const char *d = delim; *d != '\0'; ++d)
      if (*d == c)
        return stresep_detail::Stop::kEnd;
    return stresep_detail::Stop::kNone;
  });
}

#undef STRESEP_LIFETIMEBOUND_
#undef STRESEP_POINTER_

#endif // STRESEP_HPP
