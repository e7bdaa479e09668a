#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Installs the library into a temporary prefix, checks what lands there, and
# runs the consumers of consume.sh against it.
# Usage: run.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
for f in include/stresep.h include/stresep.hpp share/man/man3/stresep.3 bin/stresep-split \
  share/man/man1/stresep-split.1; do
  test -f "$prefix/$f" || { echo "FAIL: $f not installed" >&2; exit 1; }
done
test -L "$prefix/share/man/man3/_stresep.3"
bash "$here/consume.sh" "$prefix"
echo "install and consumers: ok"
