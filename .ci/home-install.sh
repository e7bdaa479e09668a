#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# CI: the README's install under a home directory, as the README writes it.
# Takes the sh block under "### Under your home directory" and the C block
# under "## Example" (as example.c) from README.md, and runs the block line by
# line in one shell, in a copy of the tree, with a fresh HOME and a bare
# environment: only what the block itself sets tells the tools where to look.
# Prints each line and its output (the start and end of a long one). Then checks that each tool
# found the copy under that HOME, and runs the consumers of
# tests/consumers/consume.sh with the block's settings alone.
set -euo pipefail
cd "$(dirname "$0")/.."
. .ci/lib.sh
need cmake make gcc g++ pkg-config man-db

step "install under a home directory, as README.md writes it"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# block HEADING LANGUAGE: the first code block in LANGUAGE after HEADING.
block() {
  awk -v heading="$1" -v open='```'"$2" '
    $0 == heading { found = 1; next }
    found && !inside && $0 == open { inside = 1; next }
    inside && $0 == "```" { exit }
    inside { print }' README.md
}
block '### Under your home directory, with CMake' sh >"$work/steps"
block '## Example' c >"$work/example.c"
[[ -s $work/steps ]] || fail "README.md: no sh block under its home directory heading"
[[ -s $work/example.c ]] || fail "README.md: no C block under its Example heading"
! grep -q '\\$' "$work/steps" || fail "README.md: a line of the block goes on to the next"

src=$work/src
mkdir -p "$src" "$work/home"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard | tar -c --null -T - | tar -x -C "$src"
else
  tar -c --exclude=./out --exclude=./build . | tar -x -C "$src"
fi
cp "$work/example.c" "$src/example.c"

# The runner: each line of the block, then the checks, in the same shell.
cat >"$work/run" <<'EOF'
set -euo pipefail
cd "$1"
steps=$2
log=$(mktemp)
while IFS= read -r line; do
  [[ -n $line && $line != '#'* ]] || continue
  printf '$ %s\n' "$line"
  if ! eval "$line" >"$log" 2>&1; then
    cat "$log"
    echo "FAIL: this line of README.md failed" >&2
    exit 1
  fi
  lines=$(wc -l <"$log")
  if ((lines <= 10)); then
    cat "$log"
  else
    head -n 4 "$log"
    echo "  [... $((lines - 8)) lines more ...]"
    tail -n 4 "$log"
  fi
done <"$steps"

echo "--- what each tool found"
local_dir=$HOME/.local
found() { # WHAT PATH: PATH must lie under HOME/.local
  [[ $2 == "$local_dir"/* ]] || { echo "FAIL: $1 is $2, not under $local_dir" >&2; exit 1; }
  echo "$1: $2"
}
found "stresep-split on PATH" "$(command -v stresep-split)"
found "man 3 stresep" "$(man -w 3 stresep)"
found "man 1 stresep-split" "$(man -w 1 stresep-split)"
found "pkg-config's stresep.pc" "$(pkg-config --variable=pcfiledir stresep)"
found "./example's libstresep" "$(ldd ./example | awk '$1 == "libstresep.so.1" { print $3 }')"
found "find_package's stresep_DIR" "$(sed -n 's/^stresep_DIR:PATH=//p' out/consumer/CMakeCache.txt)"
echo "--- tests/consumers/consume.sh with the block's settings alone"
bash tests/consumers/consume.sh
EOF
start=$SECONDS
env -i HOME="$work/home" PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  TERM=dumb LANG=C.UTF-8 bash "$work/run" "$src" "$work/steps"
echo "home directory install: the README's steps passed ($((SECONDS - start)) s)"
