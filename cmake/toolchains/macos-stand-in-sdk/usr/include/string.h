/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * A stand-in for the macOS SDK's <string.h>, which is not to be had here, for
 * compile-only checks of the routine for macOS (.ci/macos.sh): the functions
 * of ISO C's <string.h> and POSIX's strnlen, declared as C declares them.
 * libc++'s own <string.h> wraps this one. Types come from the compiler's
 * <stddef.h>.
 */
#ifndef STRESEP_MACOS_STAND_IN_STRING_H
#define STRESEP_MACOS_STAND_IN_STRING_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

void *memcpy(void *, const void *, size_t);
void *memmove(void *, const void *, size_t);
char *strcpy(char *, const char *);
char *strncpy(char *, const char *, size_t);
char *strcat(char *, const char *);
char *strncat(char *, const char *, size_t);
int memcmp(const void *, const void *, size_t);
int strcmp(const char *, const char *);
int strcoll(const char *, const char *);
int strncmp(const char *, const char *, size_t);
size_t strxfrm(char *, const char *, size_t);
void *memchr(const void *, int, size_t);
char *strchr(const char *, int);
size_t strcspn(const char *, const char *);
char *strpbrk(const char *, const char *);
char *strrchr(const char *, int);
size_t strspn(const char *, const char *);
char *strstr(const char *, const char *);
char *strtok(char *, const char *);
void *memset(void *, int, size_t);
char *strerror(int);
size_t strlen(const char *);
size_t strnlen(const char *, size_t);

#ifdef __cplusplus
}
#endif

#endif
