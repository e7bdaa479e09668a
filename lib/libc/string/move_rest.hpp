// SPDX-License-Identifier: BSD-2-Clause
// The end of a token that had escapes: its last segment and the rest of the
// string move to the front in one move, through to the terminator, and the
// bytes left behind in front of the terminator are set to NUL (on PowerPC,
// past a short token, the rest's first bytes one at a time, end_compacted).
// The terminator itself is never written.
#ifndef STRESEP_MOVE_REST_HPP
#define STRESEP_MOVE_REST_HPP

#include "stresep_extensions.hpp"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <bit>

namespace stresep_internal {
namespace {

// Whether a move by one byte (one escape removed) goes a word at a time here
// rather than by the C library's memmove: 32-bit PowerPC glibc's memmove
// toward a destination of another alignment costs some 2.4 instructions a
// byte, move_down_one 1.1. STRESEP_WORD_MOVE can force it either way (the
// tests take it on the host).
#ifndef STRESEP_WORD_MOVE
#if defined(__powerpc__) && !defined(__powerpc64__)
#define STRESEP_WORD_MOVE 1
#else
#define STRESEP_WORD_MOVE 0
#endif
#endif
constexpr bool kWordMove = STRESEP_WORD_MOVE;

// Sets the bytes from p up to end to NUL: one per escape removed, most often
// just one, which a call of memset would cost many times over.
inline void clear(char *p, char *end) {
  if (end - p == 1)
    *p = '\0';
  else
    memset(p, 0, static_cast<size_t>(end - p));
}

// Copies the n bytes at src to dst, in front of it, n from sizeof(Word) to
// twice that: as two words that overlap, each load before the stores, which
// may reach its bytes.
template <class Word>
inline void copy_two_words(char *dst, const char *src, size_t n) {
  Word a;
  Word b;
  memcpy(&a, src, sizeof a);
  memcpy(&b, src + n - sizeof b, sizeof b);
  memcpy(dst, &a, sizeof a);
  memcpy(dst + n - sizeof b, &b, sizeof b);
}
// The same for n up to 16, inline: from 8 on as two words of 8, reading only
// the n, and so from 4 on; fewer a byte at a time. A call of memmove costs
// more than such a copy, and the segments between escapes and the rests
// after short tokens are most often short.
inline void copy_short(char *dst, const char *src, size_t n) {
  if (n >= 8) {
    copy_two_words<uint64_t>(dst, src, n);
  } else if (n >= 4) {
    copy_two_words<uint32_t>(dst, src, n);
  } else {
    for (size_t i = 0; i < n; ++i)
      dst[i] = src[i];
  }
}

// The 4 bytes that follow the first byte of word, in memory order: word's
// last 3 and next's first.
constexpr uint32_t word_after_byte(uint32_t word, uint32_t next) {
  return std::endian::native == std::endian::little ? word >> 8 | next << 24
                                                    : word << 8 | next >> 24;
}
// Stores at p the 4 bytes that follow p's first, where word holds the 4 at p,
// and returns the 4 at p + 4.
inline uint32_t move_word_down(char *p, uint32_t word) {
  uint32_t next;
  memcpy(&next, p + 4, sizeof next);
  const uint32_t out = word_after_byte(word, next);
  memcpy(p, &out, sizeof out);
  return next;
}

// Moves the string at dst + 1, through its terminator at end, to dst: whole
// words from dst's alignment on, four a round, each stored as soon as the
// next is loaded; the bytes before and after one at a time. No load reads a
// byte past end, which lies more than 16 bytes past dst. Out of line: the
// rest's move is the one caller.
STRESEP_NOINLINE inline void move_down_one(char *dst, const char *end) {
  // Up to 3 bytes, then at least two words.
  for (; reinterpret_cast<uintptr_t>(dst) % sizeof(uint32_t) != 0; ++dst)
    *dst = dst[1];
  // The words stored: the load after the last one ends at end.
  const size_t words = static_cast<size_t>(end - dst - 3) / 4;
  uint32_t word;
  memcpy(&word, dst, sizeof word);
  for (size_t rounds = words / 4; rounds != 0; --rounds) {
    word = move_word_down(dst, word);
    word = move_word_down(dst + 4, word);
    word = move_word_down(dst + 8, word);
    word = move_word_down(dst + 12, word);
    dst += 16;
  }
  if (words % 4 >= 2) {
    word = move_word_down(dst, word);
    word = move_word_down(dst + 4, word);
    dst += 8;
  }
  if (words % 2 != 0) {
    move_word_down(dst, word);
    dst += 4;
  }
  // 3 to 6 bytes are left, the last of them the terminator's.
  const ptrdiff_t left = end - dst;
  dst[0] = dst[1];
  dst[1] = dst[2];
  dst[2] = dst[3];
  if (left >= 4)
    dst[3] = dst[4];
  if (left >= 5)
    dst[4] = dst[5];
  if (left >= 6)
    dst[5] = dst[6];
}

// The n bytes from src up to the terminator at src + n move to dst, in front
// of src, and the bytes between dst + n and the terminator become NUL. Up to
// 16 bytes inline, for less than a call costs; past one escape, the move
// takes the terminator along, which puts the one NUL.
inline void move_to_end(char *dst, char *src, size_t n) {
  if (n <= 16) {
    copy_short(dst, src, n);
    clear(dst + n, src + n);
    return;
  }
  if (src - dst == 1) {
    if (kWordMove)
      move_down_one(dst, src + n);
    else
      memmove(dst, src, n + 1);
    return;
  }
  memmove(dst, src, n); // NOLINT(bugprone-not-null-terminated-result): the terminator stays put
  clear(dst + n, src + n);
}

// The end of a token: its last segment, from src up to its stop (a delimiter
// or the terminator), moves to dst with the rest of the string, measured past
// the stop; the token then ends at dst + (stop - src), and the cursor is set.
STRESEP_ALWAYS_INLINE inline char *end_token(char **stringp, char *tok, char *dst, char *src,
                                             char *stop) {
  const size_t n = static_cast<size_t>(stop - src);
  if (*stop == '\0') {
    *stringp = nullptr;
    move_to_end(dst, src, n);
    return tok;
  }
  // The cursor set first: fewer values live across the calls.
  *stringp = dst + n + 1;
  move_to_end(dst, src, n + 1 + strlen(stop + 1));
  // Written after the move: before it, the move's wide loads would wait on
  // the byte store.
  dst[n] = '\0';
  return tok;
}

// The same, out of line, one copy for every scan and kind of delim, entered
// by a jump: for tokens past the escape's first bytes, where a call costs
// little, and rare ends. Inline, the copies took a sixth of the code on
// PowerPC.
STRESEP_NOINLINE inline char *end_long_token(char **stringp, char *tok, char *dst, char *src,
                                             char *stop) {
  return end_token(stringp, tok, dst, src, stop);
}

// The rest of the string from src on moves to dst, in front of it. Out of
// line, entered by a jump: only what the move needs lives across strlen.
STRESEP_NOINLINE inline char *move_far_rest(char *tok, char *dst, char *src) {
  move_to_end(dst, src, strlen(src));
  return tok;
}

// Where the word move is taken (PowerPC), a call of strlen and the move
// after it cost some 60 instructions before their first byte, a byte loop 4.5
// to 5.5 a byte: past a token shorter than kShortToken, most often one of a
// line of short fields whose rest is short too, the rest's first kByteRest
// bytes move a byte at a time, measured as they move.
constexpr ptrdiff_t kShortToken = 16;
constexpr size_t kByteRest = kWordMove ? 48 : 0;

// The end of a token compacted through its stop, at r, whose place is w.
// Where kByteRest says so, a short token's end calls nothing, and the rest
// of the work is entered by a jump where the compiler makes tail calls, so
// that the short token's path needs no register saved; elsewhere end_token,
// inline.
STRESEP_ALWAYS_INLINE inline char *end_compacted(char **stringp, char *tok, char *w, char *r) {
  if constexpr (kByteRest == 0)
    return end_token(stringp, tok, w, r, r);
  const ptrdiff_t gap = w - r;
  const bool short_token = r - tok < kShortToken;
  if (*r == '\0') {
    if (!short_token)
      return end_long_token(stringp, tok, w, r, r);
    *stringp = nullptr;
  } else {
    *w = '\0';
    *stringp = w + 1;
    char *p = r + 1;
    if (!short_token)
      return move_far_rest(tok, p + gap, p);
    unsigned b = static_cast<unsigned char>(*p);
    // (Two a round, so that no compiler keeps a second pointer for the
    // stores.)
    STRESEP_UNROLL(2)
    for (size_t left = kByteRest; b != 0;) {
      p[gap] = static_cast<char>(b);
      b = static_cast<unsigned char>(*++p);
      if (--left == 0)
        return move_far_rest(tok, p + gap, p);
    }
    r = p;
  }
  // The bytes the escapes of a short token leave in front of the
  // terminator, fewer than 8: as stores that may overlap (a loop would become
  // a call of memset).
  static_assert(kShortToken <= 16, "fewer than 8 escapes");
  r[-1] = '\0';
  if (gap != -1) {
    char *const q = r + gap;
    if (gap <= -4) {
      const uint32_t zero = 0;
      memcpy(q, &zero, sizeof zero);
      memcpy(r - 4, &zero, sizeof zero);
    } else {
      q[0] = '\0';
      q[1] = '\0';
    }
  }
  return tok;
}

} // namespace
} // namespace stresep_internal

#endif
