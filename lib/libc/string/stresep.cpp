// SPDX-License-Identifier: BSD-2-Clause
// stresep: take the next token off a string, in place, honouring an escape
// byte. The routine is written once (stresep_core.hpp) over a scan, which
// finds where a token stops; stresep_scan.hpp picks this platform's.

// The C library's strchrnul and strnlen, which strict C++ (or a C library
// that declares only ISO C by default, such as newlib) leaves undeclared.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE 1
#endif

#include "stresep_core.hpp"
#include "stresep_scan.hpp"

// Declared here, not through stresep.h, which adds noexcept for C++ callers:
// these definitions have none. Built with exceptions on, a noexcept function
// whose callees the compiler cannot all prove non-throwing (the core's
// helpers; strchrnul and strnlen where the C library's headers do not say
// so, as musl's, newlib's, picolibc's and MinGW's do not) gets a landing pad
// that calls std::terminate, or, with clang, a reference to the C++
// personality routine that outlives the pad: either needs a C++ runtime that
// a C program does not link. Without noexcept there is no pad to make, since
// nothing here has a destructor or a handler. The routine throws nothing all
// the same: it calls only the C library's string routines.
extern "C" char *_stresep(char **stringp, const char *delim, int esc);

extern "C" char *_stresep(char **stringp, const char *delim, int esc) {
#if STRESEP_SCAN_CHOSEN == STRESEP_SCAN_COMPACT
  return stresep_internal::compact_token(stringp, delim, esc);
#else
  return stresep_internal::next_token<stresep_internal::PlatformScan>(stringp, delim, esc);
#endif
}

// ELF: stresep is a weak alias, one entry point that a program's own stresep
// overrides. PE/COFF (_WIN32) and Mach-O (__APPLE__) have no such alias that
// their linkers resolve: stresep_name.cpp defines stresep there instead.
#if defined(__ELF__)
extern "C" char *stresep(char **stringp, const char *delim, int esc)
    __attribute__((weak, alias("_stresep")));
#endif
