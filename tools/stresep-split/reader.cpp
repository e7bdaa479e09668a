// SPDX-License-Identifier: BSD-2-Clause
#include "reader.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

namespace stresep_split {

namespace {

// The room kept free after the field being read.
constexpr std::size_t kRead = std::size_t{1} << 20;
// The buffer to start with: a field of up to 1 MiB and the room after it
// fit, so that only a longer field grows it.
constexpr std::size_t kStart = 3 * kRead;
// What one read asks for: large reads, few system calls, and what the caches
// hold while it is scanned.
constexpr std::size_t kChunk = std::size_t{1} << 18;
// Bytes after the data, zeroed, that a 16-byte load may read.
constexpr std::size_t kPad = 32;
// A read lands on a cache line's start: the system copies 4 times faster to
// an aligned buffer (here, x86-64).
constexpr std::size_t kLine = 64;

// A buffer of cap bytes, the NUL after them and the pad, or the buffer grown
// to it. Only what is written is touched: a page never read into costs no
// memory.
char *allocate(char *old, std::size_t cap) {
  auto *p = static_cast<char *>(std::realloc(old, cap + 1 + kPad));
  if (p == nullptr)
    throw std::bad_alloc();
  return p;
}

// Whether the byte at `at` is escaped: an odd run of escapes comes just before
// it, after `start`, where no escape is pending.
bool escaped(const char *start, const char *at, char esc) {
  const char *p = at;
  while (p > start && p[-1] == esc)
    --p;
  return (at - p) % 2 != 0;
}

} // namespace

std::ptrdiff_t FdSource::read(char *p, std::size_t n) {
  for (;;) {
#ifdef _WIN32
    const int got = _read(fd_, p, static_cast<unsigned>(std::min<std::size_t>(n, 1U << 30)));
#else
    const ssize_t got = ::read(fd_, p, n);
#endif
    if (got >= 0 || errno != EINTR)
      return got;
  }
}

std::ptrdiff_t TextSource::read(char *p, std::size_t n) {
  n = std::min({n, chunk_, text_.size()});
  std::memcpy(p, text_.data(), n);
  text_.remove_prefix(n);
  return static_cast<std::ptrdiff_t>(n);
}

#ifdef _WIN32
namespace {
// A UTF-8 string as Windows' UTF-16.
std::wstring widen(const char *s) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
  std::wstring w(n > 0 ? static_cast<std::size_t>(n) : 1, L'\0');
  if (n > 0)
    MultiByteToWideChar(CP_UTF8, 0, s, -1, w.data(), n);
  w.pop_back(); // the NUL
  return w;
}
} // namespace
#endif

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

FieldReader::FieldReader(Source &source, const Syntax &syntax, std::size_t buffer)
    : source_(source), esc_(syntax.esc), end_byte_(syntax.end), lines_(syntax.end == '\n') {
  for (const char c : syntax.delims)
    cls_[static_cast<unsigned char>(c)] = kDelim;
  cr_delim_ = cls_[static_cast<unsigned char>('\r')] == kDelim;
  if (lines_) {
    cls_[static_cast<unsigned char>('\r')] = kCr;
    cls_[0] = kNul;
  }
  cls_[static_cast<unsigned char>(end_byte_)] = kEnd;
  // An escape LF never escapes in lines: an LF always ends them.
  if (esc_ != '\0' && esc_ != end_byte_)
    cls_[static_cast<unsigned char>(esc_)] = kEscape;
  for (int c = 0; c < 256; ++c) {
    if (cls_[c] == kByte)
      continue;
    if (nstops_ < kMaxStops)
      std::memset(stops_[nstops_], c, 16);
    ++nstops_;
    if (cls_[c] == kDelim && ndelims_ < kMaxStops)
      std::memset(delims_[ndelims_++], c, 16);
  }
  if (nstops_ > kMaxStops)
    nstops_ = ndelims_ = 0; // too many to compare in lanes: the table alone
  for (int i = nstops_; i > 0 && i < kMaxStops; ++i)
    std::memcpy(stops_[i], stops_[0], 16);
  for (int i = ndelims_; i > 0 && i < kMaxStops; ++i)
    std::memcpy(delims_[i], delims_[0], 16);
  cap_ = buffer != 0 ? buffer : kStart;
  buf_ = allocate(nullptr, cap_);
  std::memset(buf_, 0, kPad);
  buf_[0] = '\0';
}

FieldReader::~FieldReader() {
  std::free(buf_);
}

#if defined(__SSE2__)
namespace {
// The lanes of v that equal one of the first n bytes (each repeated in a
// lane).
inline __m128i lanes_equal(__m128i v, const char (&bytes)[8][16], int n) {
  const auto eq = [&](int i) {
    return _mm_cmpeq_epi8(v, _mm_load_si128(reinterpret_cast<const __m128i *>(bytes[i])));
  };
  __m128i m = eq(0);
  switch (n) {
  case 8:
    m = _mm_or_si128(m, eq(7));
    [[fallthrough]];
  case 7:
    m = _mm_or_si128(m, eq(6));
    [[fallthrough]];
  case 6:
    m = _mm_or_si128(m, eq(5));
    [[fallthrough]];
  case 5:
    m = _mm_or_si128(m, eq(4));
    [[fallthrough]];
  case 4:
    m = _mm_or_si128(m, eq(3));
    [[fallthrough]];
  case 3:
    m = _mm_or_si128(m, eq(2));
    [[fallthrough]];
  case 2:
    m = _mm_or_si128(m, eq(1));
    [[fallthrough]];
  default:
    return m;
  }
}

// The bits set in a 16-bit mask (no popcnt in the x86-64 baseline).
inline std::size_t bits_set(unsigned x) {
  x = x - ((x >> 1) & 0x5555U);
  x = (x & 0x3333U) + ((x >> 2) & 0x3333U);
  x = (x + (x >> 4)) & 0x0F0FU;
  return (x + (x >> 8)) & 0x1FU;
}
} // namespace
#endif

// The first byte from p on that stops a scan: one that is not kByte. The
// NUL at end_ stops it.
std::size_t FieldReader::find_stop(std::size_t p) const {
#if defined(__SSE2__)
  if (nstops_ > 0) {
    for (;; p += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(buf_ + p));
      const __m128i m = lanes_equal(v, stops_, nstops_);
      if (const unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(m)); bits != 0)
        return p + static_cast<std::size_t>(__builtin_ctz(bits));
    }
  }
#endif
  while (at(p) == kByte)
    ++p;
  return p;
}

// Passes over delimiters and the bytes between them from p, up to n of them
// or to the first other byte that stops a scan; returns how many it passed,
// p after the last one passed, or at that byte.
std::size_t FieldReader::count_delims(std::size_t &p, std::size_t n) const {
  std::size_t passed = 0;
#if defined(__SSE2__)
  if (nstops_ > 0) {
    for (;;) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(buf_ + p));
      const __m128i m = lanes_equal(v, stops_, nstops_);
      const __m128i d = ndelims_ > 0 ? lanes_equal(v, delims_, ndelims_) : _mm_setzero_si128();
      const auto stops = static_cast<unsigned>(_mm_movemask_epi8(m));
      auto delims = static_cast<unsigned>(_mm_movemask_epi8(d));
      const unsigned others = stops & ~delims;
      // The delimiters before the first other stop.
      const unsigned limit = others != 0 ? (others & (0U - others)) - 1 : 0xFFFFU;
      delims &= limit;
      const std::size_t count = bits_set(delims);
      if (passed + count >= n) {
        for (std::size_t k = n - passed; k > 1; --k)
          delims &= delims - 1; // the (n - passed)th delimiter is the lowest left
        p += static_cast<std::size_t>(__builtin_ctz(delims)) + 1;
        return n;
      }
      passed += count;
      if (others != 0) {
        p += static_cast<std::size_t>(__builtin_ctz(others));
        return passed;
      }
      p += 16;
    }
  }
#endif
  for (;;) {
    const Class c = at(p);
    if (c == kByte) {
      ++p;
    } else if (c == kDelim) {
      ++p;
      if (++passed == n)
        return passed;
    } else {
      return passed;
    }
  }
}

// Keeps the field read so far (with keep) and the bytes not yet read, moved
// to the front, and reads more after them. buf_[end_] is always a NUL: the
// scans stop there without a bounds test.
void FieldReader::fill(bool keep) {
  const std::size_t kept = keep ? w_ - fstart_ : 0;
  const std::size_t tail = end_ - pos_;
  const std::size_t room = std::max<std::size_t>(1, std::min(kRead, cap_ / 2));
  if (kept + tail + kLine + room > cap_) {
    // Only a field longer than the buffer gets here: a sixteenth more, so
    // that it costs about its own length, and realloc moves pages, not bytes.
    const std::size_t cap = kept + tail + kLine + (kept + tail) / 16 + std::min(kRead, cap_);
    buf_ = allocate(buf_, cap);
    cap_ = cap;
  }
  const std::size_t at =
      (kLine - (reinterpret_cast<std::uintptr_t>(buf_) + kept + tail) % kLine) % kLine;
  // The field, then the tail after it; moved right, the tail first, so that
  // neither is written over before it is moved.
  if (at > fstart_)
    std::memmove(buf_ + at + kept, buf_ + pos_, tail);
  if (keep)
    std::memmove(buf_ + at, buf_ + fstart_, kept);
  if (at <= fstart_)
    std::memmove(buf_ + at + kept, buf_ + pos_, tail);
  fstart_ = at;
  w_ = pos_ = at + kept;
  nul_known_ = false;
  end_ = at + kept + tail;
  const std::ptrdiff_t n = source_.read(buf_ + end_, std::min(cap_ - end_, kChunk));
  if (n > 0)
    end_ += static_cast<std::size_t>(n);
  else
    eof_ = true, error_ = n < 0;
  std::memset(buf_ + end_, 0, kPad); // the NUL that stops the scans, and what a load reads past it
}

bool FieldReader::next_record() {
  skip_record();
  delimited_ = nul_ = false;
  joined_ = 0;
  while (pos_ == end_ && !eof_)
    fill(false);
  done_ = pos_ == end_;
  return !done_;
}

// Reads one field, to the delimiter or the record's end that ends it; with
// keep, its bytes, escapes removed, from fstart_ to w_. The bytes are written
// towards the start only from the first escape on.
void FieldReader::scan(bool keep) {
  fstart_ = w_ = pos_;
  plain_ = true;
  std::size_t p = pos_;
  std::size_t w = pos_;
  for (;;) {
    if (w == p) {
      p = w = find_stop(p);
    } else {
      const std::size_t q = find_stop(p);
      std::memmove(buf_ + w, buf_ + p, q - p);
      w += q - p;
      p = q;
    }
    if (p == end_) {
      if (eof_) {
        pos_ = w_ = p; // w_ may be behind; set below
        w_ = w;
        done_ = true;
        return;
      }
      pos_ = p;
      w_ = w;
      fill(keep);
      p = pos_;
      w = w_;
      continue;
    }
    switch (at(p)) {
    case kDelim:
      pos_ = p + 1;
      w_ = w;
      delimited_ = true;
      return;
    case kEnd:
      pos_ = p + 1;
      w_ = w;
      done_ = true;
      return;
    case kNul: // the end of the string stresep() sees: the rest of the line is passed over
      pos_ = p + 1;
      w_ = w;
      nul_ = done_ = rest_ = true; // later: the field is still to be handed out
      return;
    case kCr:
      if (p + 1 == end_ && !eof_) {
        pos_ = p;
        w_ = w;
        fill(keep);
        p = pos_;
        w = w_;
        continue;
      }
      if (buf_[p + 1] == '\n') { // the line's end: the CR is not the field's
        pos_ = p + 2;
        w_ = w;
        done_ = true;
        return;
      }
      if (cr_delim_) {
        pos_ = p + 1;
        w_ = w;
        delimited_ = true;
        return;
      }
      if (keep)
        buf_[w] = '\r';
      ++w, ++p;
      plain_ = false;
      continue;
    case kEscape: {
      if (p + 1 == end_ && !eof_) {
        pos_ = p;
        w_ = w;
        fill(keep);
        p = pos_;
        w = w_;
        continue;
      }
      const char next = buf_[p + 1];
      if (p + 1 == end_ || (next == '\0' && !lines_)) {
        // A trailing escape is dropped: the input or the record ends.
        pos_ = std::min(p + 2, end_);
        w_ = w;
        done_ = true;
        return;
      }
      if (next == '\0') { // a trailing escape before a NUL that ends the line
        pos_ = p + 2;
        w_ = w;
        nul_ = done_ = rest_ = true;
        return;
      }
      if (next == '\n' && lines_)
        ++joined_;
      plain_ = false;
      if (keep)
        buf_[w] = next;
      ++w;
      p += 2;
      continue;
    }
    case kByte:
      break;
    }
  }
}

bool FieldReader::field(std::string_view &out) {
  if (done_)
    return false;
  scan(true);
  out = std::string_view(buf_ + fstart_, w_ - fstart_);
  return true;
}

std::size_t FieldReader::skip_fields(std::size_t n) {
  std::size_t passed = 0;
  while (passed < n && !done_) {
    // Delimiters are counted here; any other byte that stops the scan is
    // left to scan(), to the end of that field.
    std::size_t p = pos_;
    const std::size_t counted = count_delims(p, n - passed);
    if (counted > 0)
      delimited_ = true;
    passed += counted;
    pos_ = p;
    if (passed == n)
      break;
    scan(false);
    ++passed;
  }
  return passed;
}

// Passes over the rest of the record: to its terminator, found with memchr
// and kept only if it is not escaped. A NUL byte on the way is noted.
void FieldReader::skip_rest() {
  const bool joins = lines_ && esc_ != '\0' && esc_ != '\n';
  for (;;) {
    char *s = buf_ + pos_;
    char *e = buf_ + end_;
    auto *t = static_cast<char *>(std::memchr(s, end_byte_, static_cast<std::size_t>(e - s)));
    // NULs are looked for once in a while, not once a record.
    if (lines_ && (!nul_known_ || nul_at_ < pos_)) {
      nul_known_ = true;
      nul_at_ = static_cast<std::size_t>(
          static_cast<const char *>(std::memchr(s, '\0', e - s + 1)) - buf_);
    }
    if (lines_ && nul_at_ < static_cast<std::size_t>((t ? t : e) - buf_))
      nul_ = true;
    if (t != nullptr) {
      pos_ = static_cast<std::size_t>(t + 1 - buf_);
      if (joins && t > s && t[-1] == esc_ && escaped(s, t, esc_)) {
        ++joined_;
        continue;
      }
      done_ = true;
      return;
    }
    if (eof_) {
      pos_ = end_;
      done_ = true;
      return;
    }
    // An odd run of escapes at the end escapes the first byte read next: its
    // last escape is kept for then.
    pos_ = end_ - (joins && escaped(s, e, esc_) ? 1 : 0);
    fill(false);
  }
}

void FieldReader::skip_record() {
  if (!done_ || rest_) {
    rest_ = false;
    skip_rest();
  }
}

} // namespace stresep_split
