#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Installs the library into a temporary prefix, checks what lands there, and
# runs the consumers of consume.sh against it.
# Usage: run.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
prefix=$(mktemp -d)
other=$(mktemp -d)
trap 'rm -rf "$prefix" "$other"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
for f in include/stresep.h include/stresep.hpp share/man/man3/stresep.3 bin/stresep-split \
  share/man/man1/stresep-split.1; do
  test -f "$prefix/$f" || { echo "FAIL: $f not installed" >&2; exit 1; }
done
test -L "$prefix/share/man/man3/_stresep.3"
grep -q '/share/man/man3/_stresep\.3$' "$build/install_manifest.txt" ||
  { echo "FAIL: _stresep.3 is not in install_manifest.txt" >&2; exit 1; }
# A relative prefix is taken from the directory of the install, as the files
# are: the .pc file gets it made absolute.
(cd "$other" && cmake --install "$build" --prefix rel >/dev/null)
pc=$(find "$other/rel" -name stresep.pc)
grep -qx "prefix=$other/rel" "$pc" || { echo "FAIL: $pc has $(grep '^prefix=' "$pc")" >&2; exit 1; }
bash "$here/consume.sh" "$prefix"
echo "install and consumers: ok"
