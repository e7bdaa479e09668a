// SPDX-License-Identifier: BSD-2-Clause
// stresep: take the next token off a string, in place, honouring an escape
// byte. The routine is written once (stresep_core.hpp) over a scan, which
// finds where a token stops; stresep_scan.hpp picks this platform's.

// The C library's strchrnul and strnlen, which strict C++ (or a C library
// that declares only ISO C by default, such as newlib) leaves undeclared.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE 1
#endif

#include <stresep.h>

#include "stresep_core.hpp"
#include "stresep_scan.hpp"

extern "C" char *_stresep(char **stringp, const char *delim, int esc) noexcept {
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
extern "C" char *stresep(char **stringp, const char *delim, int esc) noexcept
    __attribute__((weak, alias("_stresep")));
#endif
