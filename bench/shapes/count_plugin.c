// SPDX-License-Identifier: BSD-2-Clause
// A TCG plugin for qemu-user that counts the guest instructions executed,
// exactly (one inline increment per instruction, before it runs), and notes
// the count each time the guest enters the function at address `mark`.
// At exit it writes the counts noted, one a line, to the file `out`:
//
//   qemu-ppc -plugin ./count_plugin.so,mark=0x10000abc,out=FILE prog ARGS
//
// The difference between two notes is what ran between the two entries,
// the function's own instructions included. qemu's plugin interface (the
// part of it this uses) is declared here: Debian's qemu-user exports it but
// ships no header.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef uint64_t qemu_plugin_id_t;
typedef struct qemu_info_t qemu_info_t;
struct qemu_plugin_tb;
struct qemu_plugin_insn;
enum qemu_plugin_cb_flags { QEMU_PLUGIN_CB_NO_REGS };
enum qemu_plugin_op { QEMU_PLUGIN_INLINE_ADD_U64 };

void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t id,
                                           void (*cb)(qemu_plugin_id_t, struct qemu_plugin_tb *));
size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb *tb);
struct qemu_plugin_insn *qemu_plugin_tb_get_insn(const struct qemu_plugin_tb *tb, size_t idx);
uint64_t qemu_plugin_insn_vaddr(const struct qemu_plugin_insn *insn);
void qemu_plugin_register_vcpu_insn_exec_cb(struct qemu_plugin_insn *insn,
                                            void (*cb)(unsigned int, void *),
                                            enum qemu_plugin_cb_flags flags, void *userdata);
void qemu_plugin_register_vcpu_insn_exec_inline(struct qemu_plugin_insn *insn,
                                                enum qemu_plugin_op op, void *ptr, uint64_t imm);
void qemu_plugin_register_atexit_cb(qemu_plugin_id_t id, void (*cb)(qemu_plugin_id_t, void *),
                                    void *userdata);

__attribute__((visibility("default"))) int qemu_plugin_version = 1;

static uint64_t executed; // one vCPU: the guests counted are single-threaded
static uint64_t mark;
static uint64_t *notes;
static size_t n_notes, cap_notes;
static const char *out_path;

static void on_mark(unsigned int vcpu, void *userdata) {
  (void)vcpu;
  (void)userdata;
  if (n_notes == cap_notes) {
    cap_notes = cap_notes ? 2 * cap_notes : 1024;
    notes = realloc(notes, cap_notes * sizeof *notes);
    if (notes == NULL)
      abort();
  }
  notes[n_notes++] = executed;
}

static void on_translate(qemu_plugin_id_t id, struct qemu_plugin_tb *tb) {
  (void)id;
  const size_t n = qemu_plugin_tb_n_insns(tb);
  for (size_t i = 0; i < n; ++i) {
    struct qemu_plugin_insn *insn = qemu_plugin_tb_get_insn(tb, i);
    // The note first, so that it holds the count before this instruction.
    if (qemu_plugin_insn_vaddr(insn) == mark)
      qemu_plugin_register_vcpu_insn_exec_cb(insn, on_mark, QEMU_PLUGIN_CB_NO_REGS, NULL);
    qemu_plugin_register_vcpu_insn_exec_inline(insn, QEMU_PLUGIN_INLINE_ADD_U64, &executed, 1);
  }
}

static void write_notes(qemu_plugin_id_t id, void *userdata) {
  (void)id;
  (void)userdata;
  FILE *f = fopen(out_path, "w");
  if (f == NULL) {
    perror(out_path);
    return;
  }
  for (size_t i = 0; i < n_notes; ++i)
    fprintf(f, "%llu\n", (unsigned long long)notes[i]);
  fprintf(f, "total %llu\n", (unsigned long long)executed);
  fclose(f);
}

__attribute__((visibility("default"))) int
qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t *info, int argc, char **argv) {
  (void)info;
  for (int i = 0; i < argc; ++i) {
    if (strncmp(argv[i], "mark=", 5) == 0)
      mark = strtoull(argv[i] + 5, NULL, 0);
    else if (strncmp(argv[i], "out=", 4) == 0)
      out_path = argv[i] + 4;
    else {
      fprintf(stderr, "count_plugin: unknown argument %s\n", argv[i]);
      return -1;
    }
  }
  if (out_path == NULL) {
    fputs("count_plugin: out=FILE is needed\n", stderr);
    return -1;
  }
  qemu_plugin_register_vcpu_tb_trans_cb(id, on_translate);
  qemu_plugin_register_atexit_cb(id, write_notes, NULL);
  return 0;
}
