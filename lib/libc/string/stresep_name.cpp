// SPDX-License-Identifier: BSD-2-Clause
// stresep, where the object format has no weak alias (PE/COFF, Mach-O): a
// definition of its own that goes straight to _stresep, built as a separate
// member of the static library. The linker takes a member only for a name
// still undefined, so a program that defines stresep never pulls this one,
// and gets the routine through _stresep. The DLL exports stresep as another
// name of _stresep instead (stresep.def). On ELF, stresep.cpp has the alias.
#include <stresep.h>

#if !defined(__ELF__)
extern "C" char *stresep(char **stringp, const char *delim, int esc) noexcept {
  return _stresep(stringp, delim, esc);
}
#endif
