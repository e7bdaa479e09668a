/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * A stand-in for the macOS SDK's <wchar.h>, for compile-only checks of the
 * routine for macOS (.ci/macos.sh): libc++'s <bit> reaches it through
 * <iosfwd> for mbstate_t, and libc++'s own <wchar.h> wraps the five searches
 * declared here. The routine uses none of them.
 */
#ifndef STRESEP_MACOS_STAND_IN_WCHAR_H
#define STRESEP_MACOS_STAND_IN_WCHAR_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif
typedef union {
  char bytes[128];
  long long align;
} mbstate_t;
typedef int wint_t;
wchar_t *wcschr(const wchar_t *, wchar_t);
wchar_t *wcspbrk(const wchar_t *, const wchar_t *);
wchar_t *wcsrchr(const wchar_t *, wchar_t);
wchar_t *wcsstr(const wchar_t *, const wchar_t *);
wchar_t *wmemchr(const wchar_t *, wchar_t, size_t);
#ifdef __cplusplus
}
#endif

#endif
