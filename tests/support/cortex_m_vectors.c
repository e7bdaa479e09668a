/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * The exception vectors of a program linked with newlib's semihosting
 * start-up (rdimon.specs), which has none, for qemu-system-arm -M mps2-an385:
 * a Cortex-M core starts from the table at address 0 (link with
 * -Wl,--section-start=.cortex_m_vectors=0). The stack starts at the top of
 * the board's 4 MiB of RAM at 0x20000000, and a fault ends the program with
 * status 70.
 */
#include <stdint.h>
#include <unistd.h>

extern void _start(void);

static void fault(void) {
  static const char message[] = "fault: the program is stopped\n";
  (void)write(2, message, sizeof message - 1);
  _exit(70);
}

typedef void (*vector)(void);

/* A program may move the table (VTOR) to take some of these itself. */
__attribute__((section(".cortex_m_vectors"), used)) static const vector vectors[16] = {
    [0] = (vector)0x20400000u, /* the initial stack pointer */
    [1] = _start,              /* reset */
    [2] = fault,               /* NMI */
    [3] = fault,               /* HardFault */
    [4] = fault,               /* MemManage */
    [5] = fault,               /* BusFault */
    [6] = fault,               /* UsageFault */
    [11] = fault,              /* SVCall */
    [12] = fault,              /* DebugMonitor */
    [14] = fault,              /* PendSV */
    [15] = fault,              /* SysTick */
};
