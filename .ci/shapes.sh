#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# CI: the shape-space benchmark's instruction counts (bench/shapes/run.sh
# --ci): its small set of shapes on PowerPC and aarch64 under qemu-user,
# counted exactly by a TCG plugin. Fails when a routine's results differ from
# the plain definition's, or when the routine costs more instructions than
# the byte loop built beside it on a shape that bench/shapes/floors.txt does
# not list (or more than the count it lists).
set -euo pipefail
cd "$(dirname "$0")/.."
. .ci/lib.sh
need gcc g++-powerpc-linux-gnu g++-aarch64-linux-gnu qemu-user python3
step "shape space: instructions on PowerPC and aarch64, the routine against the byte loop"
bash bench/shapes/run.sh --ci
