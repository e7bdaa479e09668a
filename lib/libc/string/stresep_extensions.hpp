// SPDX-License-Identifier: BSD-2-Clause
// The compiler extensions the routine uses, written once. A compiler with
// GNU's extensions (GCC, clang: both define __GNUC__) gets them; any other,
// or any build that defines STRESEP_PORTABLE, gets the portable path: ISO
// C++20 only, these macros empty, and the byte loop scan (stresep_scan.hpp),
// the one scan written without vector types.
#ifndef STRESEP_EXTENSIONS_HPP
#define STRESEP_EXTENSIONS_HPP

#if defined(__GNUC__) && !defined(STRESEP_PORTABLE)
#define STRESEP_GNU 1
#else
#define STRESEP_GNU 0
#endif

#if STRESEP_GNU
#define STRESEP_NOINLINE [[gnu::noinline]]
#define STRESEP_ALWAYS_INLINE [[gnu::always_inline]]
// Not inlined, and not seen into by the callers' optimisations across
// functions: GCC's would rewrite its parameters, and the callers around them.
#if defined(__clang__)
#define STRESEP_OPAQUE [[gnu::noinline]]
#else
#define STRESEP_OPAQUE [[gnu::noipa]]
#endif
// x, a bool, as the condition of an if that is rarely true.
#define STRESEP_RARELY(x) __builtin_expect(x, 0)
// Tells the compiler that x holds; it does not test it.
#define STRESEP_ASSUME(x)                                                                          \
  do {                                                                                             \
    if (!(x))                                                                                      \
      __builtin_unreachable();                                                                     \
  } while (false)
// Before a loop: unroll it n times.
#define STRESEP_UNROLL(n) _Pragma(STRESEP_UNROLL_TEXT(GCC unroll n))
#define STRESEP_UNROLL_TEXT(text) #text
#else
#define STRESEP_NOINLINE
#define STRESEP_ALWAYS_INLINE
#define STRESEP_OPAQUE
#define STRESEP_RARELY(x) (x)
#define STRESEP_ASSUME(x) static_cast<void>(0)
#define STRESEP_UNROLL(n)
#endif

#endif
