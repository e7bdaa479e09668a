/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * The routine's cases, from plain C, for C libraries that the C++ suite cannot
 * be built against (musl):
 *  - a table of single calls, each on a fresh copy of its input, checked for
 *    the token, the cursor and every byte through the original terminator;
 *  - a walk over several calls, the calls that must read nothing, and escape
 *    bytes above 0x7F;
 *  - every short string over a few bytes, and random longer ones, split to the
 *    end beside the plain definition (the reference below), with the
 *    terminator against an inaccessible page (a read past it faults) and on a
 *    read-only page (writing it faults). The pages are mmap's (VirtualAlloc's
 *    on Windows), or on Cortex-M (bare metal, no mmap) a region of the MPU,
 *    whose faults are caught here.
 * Prints "c_cases: N passed, M failed" and exits 0 when all passed.
 */
#define _DEFAULT_SOURCE /* MAP_ANONYMOUS */
#include <stresep.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Cortex-M has no mmap. ARMv7-M's MPU makes the guard pages; other Cortex-M
 * cores have an MPU of another kind, or none, and go unguarded. */
#if defined(__ARM_ARCH_PROFILE) && __ARM_ARCH_PROFILE == 'M'
#define GUARD_WITH_MMAP 0
#if defined(__ARM_ARCH_7M__) || defined(__ARM_ARCH_7EM__)
#define GUARD_WITH_MPU 1
#else
#define GUARD_WITH_MPU 0
#endif
#include <stdint.h>
#else
#define GUARD_WITH_MMAP 1
#define GUARD_WITH_MPU 0
#ifdef _WIN32
/* Windows has no mmap: VirtualAlloc and VirtualProtect make the pages. */
#include <windows.h>
#define PROT_NONE PAGE_NOACCESS
#define PROT_READ PAGE_READONLY
#else
#include <sys/mman.h>
#include <unistd.h>
#endif
#endif

/* A string literal and its size: its bytes through the implicit NUL. */
#define BYTES(s) s, sizeof(s)
#define NULL_CURSOR (-1)

struct call {
  const char *input; /* the string; its terminator is the last of its bytes */
  size_t size;
  const char *delim;
  int esc;
  const char *token;
  long cursor;       /* offset of the cursor afterwards, or NULL_CURSOR */
  const char *after; /* the same number of bytes, afterwards */
  size_t after_size;
};

static const struct call table[] = {
    {BYTES("a,b,c"), ",", 0, "a", 2, BYTES("a\0b,c")},
    {BYTES("a%,b,c"), ",", '%', "a,b", 4, BYTES("a,b\0c\0")},
    {BYTES("a%%,b"), ",", '%', "a%", 3, BYTES("a%\0b\0")},
    {BYTES("%a%b,c"), ",", '%', "ab", 3, BYTES("ab\0c\0\0")},
    {BYTES("%%%,"), ",", '%', "%,", NULL_CURSOR, BYTES("%,\0\0")},
    {BYTES("ab%"), ",", '%', "ab", NULL_CURSOR, BYTES("ab\0")},
    {BYTES("%"), ",", '%', "", NULL_CURSOR, BYTES("\0")},
    {BYTES(""), ",", '%', "", NULL_CURSOR, BYTES("")},
    {BYTES(",a"), ",", '%', "", 1, BYTES("\0a")},
    {BYTES("a,"), ",", '%', "a", 2, BYTES("a\0")},
    {BYTES("a,,b"), ",", ',', "a,b", NULL_CURSOR, BYTES("a,b\0")},
    /* An empty set: only the end ends the token. */
    {BYTES("a,b%;c"), "", '%', "a,b;c", NULL_CURSOR, BYTES("a,b;c\0")},
    /* No escapes: the percent sign is an ordinary byte. */
    {BYTES("a%,b"), ",", 0, "a%", 3, BYTES("a%\0b")},
    /* Several delimiters, the first found ending the token. */
    {BYTES("ab c;d,e"), ",; ", '%', "ab", 3, BYTES("ab\0c;d,e")},
    {BYTES("a%;b%%;c"), ",;", '%', "a;b%", 5, BYTES("a;b%\0c\0\0")},
    /* A long token, past any inline look, with an escape at each end. */
    {BYTES("%,abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopq%,r,s"), ",", '%',
     ",abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopq,r", 57,
     BYTES(",abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopq,r\0s\0\0")},
};

static int passed, failed;

static void check(int ok, const char *what, const char *input) {
  if (ok) {
    ++passed;
  } else {
    ++failed;
    fprintf(stderr, "FAIL: %s (input \"%s\")\n", what, input);
  }
}

static void one_call(const struct call *c) {
  char buf[128];
  if (c->size > sizeof buf || c->after_size != c->size) {
    check(0, "bad table row", c->input);
    return;
  }
  memcpy(buf, c->input, c->size);
  char *cursor = buf;
  char *token = stresep(&cursor, c->delim, c->esc);
  long at = cursor ? (long)(cursor - buf) : NULL_CURSOR;
  check(token == buf && strcmp(token, c->token) == 0 && at == c->cursor &&
            memcmp(buf, c->after, c->size) == 0,
        "token, cursor or string", c->input);
}

/* Every call of a walk over a%,b,c%,d, then the call after the end. */
static void walk(void) {
  char buf[] = "a%,b,c%,d";
  char *cursor = buf;
  char *first = stresep(&cursor, ",", '%');
  check(first == buf && strcmp(first, "a,b") == 0 && cursor == buf + 4 &&
            memcmp(buf, "a,b\0c%,d\0\0", sizeof buf) == 0,
        "walk, first call", "a%,b,c%,d");
  char *second = stresep(&cursor, ",", '%');
  check(second == buf + 4 && strcmp(second, "c,d") == 0 && cursor == NULL &&
            memcmp(buf, "a,b\0c,d\0\0\0", sizeof buf) == 0,
        "walk, second call", "a%,b,c%,d");
  check(stresep(&cursor, ",", '%') == NULL && cursor == NULL, "walk, call after the end",
        "a%,b,c%,d");
}

/* A null cursor: null back, and delim is not read (here it cannot be). */
static void used_up(void) {
  char *cursor = NULL;
  check(stresep(&cursor, NULL, '%') == NULL && cursor == NULL, "null cursor", "(none)");
  check(_stresep(&cursor, NULL, 0) == NULL && cursor == NULL, "null cursor, _stresep", "(none)");
}

/* The byte 0xE9 as escape: matched only by the value a plain char gives it. */
static void high_byte(void) {
  const int as_char = (char)0xE9; /* -23 where char is signed, 233 where not */
  const int other = as_char < 0 ? 233 : -23;
  const int escapes[] = {as_char, other, 293};
  for (unsigned i = 0; i < sizeof escapes / sizeof escapes[0]; ++i) {
    char buf[] = "a\xE9,b";
    char *cursor = buf;
    char *token = stresep(&cursor, ",", escapes[i]);
    if (i == 0)
      check(strcmp(token, "a,b") == 0 && cursor == NULL, "0xE9 as the escape", "a\\xE9,b");
    else
      check(strcmp(token, "a\xE9") == 0 && cursor == buf + 3, "an escape 0xE9 cannot match",
            "a\\xE9,b");
  }
}

/* The plain definition: a strlen of the rest, a memmove of the rest for each
 * escape, each byte compared with the delimiters one by one. */
static char *reference(char **stringp, const char *delim, int esc) {
  char *s = *stringp;
  if (s == NULL)
    return NULL;
  size_t l = strlen(s) + 1; /* bytes from s through the terminator */
  char *const tok = s;
  for (;;) {
    int c = *s++;
    --l;
    while (esc != 0 && c == esc) {
      memmove(s - 1, s, l);
      c = *s++;
      --l;
    }
    const char *spanp = delim;
    int sc;
    do {
      if ((sc = *spanp++) == c) {
        if (c == 0) {
          *stringp = NULL;
        } else {
          s[-1] = 0;
          *stringp = s;
        }
        return tok;
      }
    } while (sc != 0);
  }
}

/* Two pages: the string's, writable, and the one after it, either
 * inaccessible or read-only (where it reads as zeros). */
enum { kMaxString = 512, kFence = 16 };
static char *pages;
static size_t page_size;

#if !GUARD_WITH_MMAP
#define PROT_NONE 0
#define PROT_READ 1
/* An MPU region is a power of two in size, aligned to it. */
enum { kPage = 1024, kPageLog2 = 10 };
static _Alignas(kPage) char arena[2 * kPage];
#endif

#if GUARD_WITH_MPU
/* The system control block and the MPU of ARMv7-M. */
#define REG(address) (*(volatile uint32_t *)(address))
#define SCB_VTOR REG(0xE000ED08)
#define SCB_SHCSR REG(0xE000ED24) /* bit 16 enables the MemManage fault */
#define SCB_CFSR REG(0xE000ED28)  /* its low byte: the MemManage status */
#define SCB_MMFAR REG(0xE000ED34) /* the address, when CFSR bit 7 is set */
#define MPU_TYPE REG(0xE000ED90)
#define MPU_CTRL REG(0xE000ED94)
#define MPU_RNR REG(0xE000ED98)
#define MPU_RBAR REG(0xE000ED9C)
#define MPU_RASR REG(0xE000EDA0)
static int have_mpu;

/* The exception vectors, the C library's with the MemManage fault taken here. */
static _Alignas(128) uint32_t vectors[16];
static volatile int probing; /* a fault is expected: count it and go on */
static volatile int faults;
static volatile uintptr_t fault_address;

static void barrier(void) {
  __asm__ volatile("dsb\n\tisb" ::: "memory");
}

/* Called with the frame the fault pushed: r0-r3, r12, lr, pc, xPSR. */
void c_cases_memmanage(uint32_t *frame);
void c_cases_memmanage(uint32_t *frame) {
  const uint32_t status = SCB_CFSR & 0xFF;
  fault_address = status & 0x80 ? SCB_MMFAR : 0;
  SCB_CFSR = status; /* write one to clear */
  if (!probing) {
    fprintf(stderr, "FAIL: the routine touched the guarded page (%p, %s): address %#lx, pc %#lx\n",
            (void *)(pages + page_size), (MPU_RASR >> 24 & 7) == 0 ? "inaccessible" : "read-only",
            (unsigned long)fault_address, (unsigned long)frame[6]);
    printf("c_cases: %d passed, %d failed\n", passed, failed + 1);
    exit(1);
  }
  ++faults;
  /* Past the faulting instruction: 32 bits if its first halfword says so. */
  const uint16_t first = *(const uint16_t *)(uintptr_t)frame[6];
  frame[6] += (first & 0xF800) >= 0xE800 ? 4 : 2;
}

/* The frame is on the stack the fault came from. */
__attribute__((naked)) static void memmanage_entry(void) {
  __asm__ volatile("tst lr, #4\n\t"
                   "ite eq\n\t"
                   "mrseq r0, msp\n\t"
                   "mrsne r0, psp\n\t"
                   "b c_cases_memmanage");
}

/* prot: PROT_NONE or PROT_READ, for the MPU's region 0 over the second
 * page; elsewhere the default memory map (privileged code runs here). */
static void protect_second_page(int prot) {
  if (!have_mpu)
    return;
  MPU_CTRL = 0;
  barrier();
  MPU_RNR = 0;
  MPU_RBAR = (uint32_t)(uintptr_t)(pages + page_size);
  const uint32_t access = prot == PROT_READ ? 6 : 0; /* read-only, or none */
  MPU_RASR = 1u << 28 /* no execution */ | access << 24 | 1u << 18 | 1u << 17 /* RAM */ |
             (kPageLog2 - 1u) << 1 | 1u;
  MPU_CTRL = 1u << 2 /* the default map as background */ | 1u;
  barrier();
}

/* The guard must stop what it is there for, and only that: a read of the
 * inaccessible page and a write of the read-only one fault; a read of the
 * read-only page, and the last byte before the guard, do not. */
static void check_guard(void) {
  volatile char *const last = pages + page_size - 1, *const guarded = pages + page_size;
  probing = 1;
  protect_second_page(PROT_NONE);
  faults = 0;
  *last = 'x';
  check(faults == 0 && *last == 'x', "guard: the byte before the page is writable", "(none)");
  (void)guarded[0];
  check(faults == 1 && fault_address == (uintptr_t)guarded, "guard: a read of the page faults",
        "(none)");
  (void)guarded[kPage - 1];
  check(faults == 2 && fault_address == (uintptr_t)(guarded + kPage - 1),
        "guard: a read of the page's last byte faults", "(none)");
  protect_second_page(PROT_READ);
  faults = 0;
  const char zero = guarded[0];
  check(faults == 0 && zero == 0, "guard: the read-only page reads as zeros", "(none)");
  guarded[0] = 'x';
  check(faults == 1 && fault_address == (uintptr_t)guarded,
        "guard: a write of the read-only page faults", "(none)");
  probing = 0;
}

static void map_pages(void) {
  pages = arena;
  page_size = kPage;
  have_mpu = (MPU_TYPE >> 8 & 0xFF) != 0;
  if (!have_mpu) {
    puts("c_cases: this core has no MPU: the strings are split unguarded");
    return;
  }
  const volatile uint32_t *const from = (const volatile uint32_t *)(uintptr_t)SCB_VTOR;
  for (unsigned i = 0; i < sizeof vectors / sizeof vectors[0]; ++i)
    vectors[i] = from[i];
  vectors[4] = (uint32_t)(uintptr_t)memmanage_entry;
  SCB_VTOR = (uint32_t)(uintptr_t)vectors;
  SCB_SHCSR |= 1u << 16;
  barrier();
  puts("c_cases: the guard pages are regions of the MPU");
  check_guard();
}
#elif !GUARD_WITH_MMAP
static void protect_second_page(int prot) {
  (void)prot;
}

static void map_pages(void) {
  pages = arena;
  page_size = kPage;
  puts("c_cases: no guard pages on this core: the strings are split unguarded");
}
#elif defined(_WIN32)
static void map_pages(void) {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  page_size = info.dwPageSize;
  pages = VirtualAlloc(NULL, 2 * page_size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (pages == NULL) {
    fprintf(stderr, "c_cases: VirtualAlloc: error %lu\n", (unsigned long)GetLastError());
    exit(2);
  }
}

static void protect_second_page(int prot) {
  DWORD was;
  if (!VirtualProtect(pages + page_size, page_size, (DWORD)prot, &was)) {
    fprintf(stderr, "c_cases: VirtualProtect: error %lu\n", (unsigned long)GetLastError());
    exit(2);
  }
}
#else
static void map_pages(void) {
  page_size = (size_t)sysconf(_SC_PAGESIZE);
  void *map = mmap(NULL, 2 * page_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) {
    perror("c_cases: mmap");
    exit(2);
  }
  pages = map;
}

static void protect_second_page(int prot) {
  if (mprotect(pages + page_size, page_size, prot) != 0) {
    perror("c_cases: mprotect");
    exit(2);
  }
}
#endif

static int offset(const char *p, const char *base) {
  return p ? (int)(p - base) : NULL_CURSOR;
}

/* Splits text (n bytes, no NUL among them) to the end, and one call more,
 * with the routine on a guarded copy and the reference on a plain one: each
 * call must give the same token, cursor and bytes, and leave the bytes in
 * front of the string alone. Twice: first with the terminator as the last
 * byte before the inaccessible page, so that a read past it faults; then as
 * the first byte of the read-only page, so that writing it faults. */
static void agree(const char *text, size_t n, const char *delim, int esc, const char *what) {
  char model[kMaxString + 1];
  memcpy(model, text, n);
  model[n] = '\0';
  for (int place = 0; place < 2; ++place) {
    protect_second_page(place == 0 ? PROT_NONE : PROT_READ);
    char *const buf = pages + page_size - n - (place == 0 ? 1 : 0);
    memset(buf - kFence, 0x5A, kFence);
    memcpy(buf, model, place == 0 ? n + 1 : n);
    char copy[kMaxString + 1];
    memcpy(copy, model, n + 1);
    char *cursor = buf, *model_cursor = copy;
    int ok = 1;
    do {
      const char *token = stresep(&cursor, delim, esc);
      const char *model_token = reference(&model_cursor, delim, esc);
      ok = offset(token, buf) == offset(model_token, copy) &&
           offset(cursor, buf) == offset(model_cursor, copy) && memcmp(buf, copy, n + 1) == 0;
    } while (ok && model_cursor != NULL);
    ok = ok && stresep(&cursor, delim, esc) == NULL && cursor == NULL;
    for (int i = 1; ok && i <= kFence; ++i)
      ok = buf[-i] == 0x5A;
    if (!ok) {
      fprintf(stderr,
              "FAIL: %s: disagrees with the reference (delim \"%s\", esc %d, %s): \"%.*s\"\n", what,
              delim, esc, place == 0 ? "read past guarded" : "terminator read-only", (int)n, text);
      ++failed;
      return;
    }
  }
  ++passed;
}

struct split_setup {
  const char *delim;
  int esc;
};

/* The delimiter sets and escapes the strings below are split with: one to
 * five delimiters (four with the comma last), none, and 0xE9 among them; no
 * escape, a plain one, one that is also a delimiter, and one that no byte can
 * match. */
static const struct split_setup setups[] = {
    {",", 0},  {",", '%'},  {",;", '%'},   {",; ", '%'}, {";: ,", '%'},  {",;: |", '%'},
    {"", '%'}, {",;", ','}, {",", 0x7FFF}, {",;", 0},    {",\xE9", '%'},
};

/* Every string of up to 6 bytes over "a,;% " and 0xE9, with each setup (and
 * 0xE9, as a plain char gives it, as the escape). */
static void every_short_string(void) {
  static const char bytes[] = "a,;% \xE9";
  enum { kBytes = sizeof bytes - 1, kLength = 6 };
  int before = failed;
  for (size_t n = 0; n <= kLength && failed - before < 5; ++n) {
    size_t total = 1;
    for (size_t i = 0; i < n; ++i)
      total *= kBytes;
    for (size_t k = 0; k < total && failed - before < 5; ++k) {
      char text[kLength];
      for (size_t i = 0, v = k; i < n; ++i, v /= kBytes)
        text[i] = bytes[v % kBytes];
      for (size_t s = 0; s < sizeof setups / sizeof setups[0]; ++s)
        agree(text, n, setups[s].delim, setups[s].esc, "short string");
      agree(text, n, ",", (char)0xE9, "short string");
    }
  }
}

/* Longer strings, mostly letters with stops far apart, so that scans go past
 * their first bytes: from a fixed seed, so that a failure repeats. */
static void random_long_strings(void) {
  static const char bytes[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789,;: |%.-_\t~\x7F\x80\xE9\xFF";
  enum { kLetters = 62, kAll = sizeof bytes - 1 };
  unsigned long long state = 0x2545F4914F6CDD1DULL;
  int before = failed;
  for (int round = 0; round < 4000 && failed - before < 5; ++round) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    size_t n = (size_t)(state >> 33) % kMaxString;
    /* one byte in `spread` is a stop or an escape, the others letters */
    unsigned spread = 1u << ((state >> 20) % 7);
    char text[kMaxString];
    for (size_t i = 0; i < n; ++i) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      unsigned r = (unsigned)(state >> 33);
      text[i] =
          bytes[r % spread == 0 ? kLetters + (r >> 8) % (kAll - kLetters) : (r >> 8) % kLetters];
    }
    const struct split_setup *setup = &setups[round % (sizeof setups / sizeof setups[0])];
    agree(text, n, setup->delim, setup->esc, "long string");
  }
}

int main(void) {
  for (unsigned i = 0; i < sizeof table / sizeof table[0]; ++i)
    one_call(&table[i]);
  walk();
  used_up();
  high_byte();
  map_pages();
  every_short_string();
  random_long_strings();
  printf("c_cases: %d passed, %d failed\n", passed, failed);
  return failed != 0;
}
