/* SPDX-License-Identifier: BSD-2-Clause */
/* Read first by each C++ file of the musl build (x86_64-linux-musl.cmake).
 * libstdc++'s configuration, made for glibc, tests glibc's version with this
 * macro, which musl lacks: with musl, no glibc version holds. */
#ifndef __GLIBC_PREREQ
#define __GLIBC_PREREQ(major, minor) 0
#endif
