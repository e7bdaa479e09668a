/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * stresep.h - split a string in place at delimiters, honouring an escape byte.
 *
 *   char *stresep(char **stringp, const char *delim, int esc);
 *
 * The cursor *stringp points into a writable, NUL-terminated string. One call
 * takes the next token off it:
 *
 *   - it scans from *stringp for the first byte that is in delim (or the
 *     terminating NUL), skipping escapes as below;
 *   - it removes each escape it honours, moving the rest of the string, up to
 *     its terminating NUL, one byte towards the front per escape;
 *   - it overwrites the delimiter that ends the token with NUL;
 *   - it sets *stringp to the byte after that delimiter, or to NULL when the
 *     token ended at the end of the string;
 *   - it returns the token: the value *stringp had on entry.
 *
 * When *stringp is NULL on entry, it returns NULL and reads and writes nothing.
 *
 * Escapes. A byte equal to esc makes the byte after it literal: that byte is
 * kept in the token and never taken as a delimiter or as an escape. So, with
 * esc '\\' and delim ",":
 *
 *   input        token   rest of the string after the call
 *   a\,b,c       a,b     c
 *   a\\,b        a\      b
 *   \a\b,c       ab      c
 *   ab\          ab      (cursor set to NULL: a trailing escape is dropped)
 *
 * An escape is tested before the delimiters, so a byte that is both is always
 * an escape. esc == 0 turns escapes off, and the call then splits exactly like
 * strsep(). esc is compared with each byte read as a plain char widened to int:
 * where char is signed (x86, Apple arm64, Windows on Arm), the byte 0xE9
 * matches only esc == (char)0xE9, which is -23; where char is unsigned
 * (PowerPC, Arm Linux: armhf and aarch64, bare-metal Arm), it matches only
 * 233. Passing (char)byte works everywhere. Values that no char can hold never
 * match. Plain char is the platform's, as the library was built: a program
 * built with -funsigned-char or -fsigned-char against it passes the platform's
 * value, such as (signed char)0xE9 on x86.
 *
 * Removing k escapes shifts the rest of the string k bytes towards the front
 * and leaves k NUL bytes in front of the original terminator, which itself is
 * never written. A delimiter as the last byte leaves the cursor on the
 * terminator: the next call returns an empty token, so a string with n
 * unescaped delimiters yields n + 1 tokens.
 *
 * Preconditions, not checked: stringp is not NULL; while *stringp is not NULL
 * it points at a writable NUL-terminated string, and delim is not NULL and
 * points at a NUL-terminated string (empty is fine) that does not lie inside
 * it. Besides reading delim, the call reads and writes nothing outside the
 * string from *stringp through its terminator. It keeps no state, allocates
 * nothing and is safe to call from several threads on different strings.
 *
 * Example:
 *
 *   char line[] = "alpha,be\\,ta,,gamma";
 *   char *cursor = line, *token;
 *   while ((token = stresep(&cursor, ",", '\\')) != NULL)
 *     puts(token);              // "alpha", "be,ta", "", "gamma"
 *
 * _stresep is the same routine under a name a program cannot take over:
 * stresep is a weak alias of it on ELF. Windows and macOS have no such alias;
 * how the libraries give stresep there is in stresep(3), and a program's own
 * stresep takes precedence there too.
 */
#ifndef STRESEP_H
#define STRESEP_H

/* C89 and every C++: noexcept from C++11, throw() before it. The routine
 * throws nothing; its definitions are written without noexcept, so that no
 * compiler's flags make its object need a C++ runtime (stresep.cpp). */
#if defined(__cplusplus) && __cplusplus >= 201103L
#define STRESEP_NOEXCEPT_ noexcept
#elif defined(__cplusplus)
#define STRESEP_NOEXCEPT_ throw()
#else
#define STRESEP_NOEXCEPT_
#endif

#ifdef __cplusplus
extern "C" {
#endif

char *stresep(char **stringp, const char *delim, int esc) STRESEP_NOEXCEPT_;
char *_stresep(char **stringp, const char *delim, int esc) STRESEP_NOEXCEPT_;

#ifdef __cplusplus
}
#endif

#undef STRESEP_NOEXCEPT_

#endif /* STRESEP_H */
