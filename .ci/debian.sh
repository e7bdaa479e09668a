#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# CI: the Debian packages. Builds them with dpkg-buildpackage from a copy of
# the tree (the suite runs in the build), shows each package's fields and
# contents and checks where the library went and what it depends on, runs
# lintian and fails on any error or warning, installs the packages, builds
# and runs the consumers (tests/consumers/consume.sh) against them, runs the
# installed stresep-split, finds the manual pages, and purges the packages.
# Needs root. Installs what a fresh machine lacks. JOBS sets the build's
# parallelism (default: the cores this runs on).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}

. .ci/lib.sh
need build-essential debhelper dpkg-dev lintian cmake ninja-build libgtest-dev pkg-config man-db

apt_opts=(-y --no-install-recommends -o DPkg::Lock::Timeout=600)
say() { printf -- '--- %s\n' "$*"; }

packages=(libstresep1 libstresep-dev stresep-split)
for p in "${packages[@]}" stresep; do
  if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed'; then
    fail "package $p is already installed; remove it first"
  fi
done

work=$(mktemp -d)
installed=
purge() {
  DEBIAN_FRONTEND=noninteractive apt-get purge "${apt_opts[@]}" "${packages[@]}" >"$work/purge.log" 2>&1 ||
    { cat "$work/purge.log"; return 1; }
  installed=
}
cleanup() {
  [[ -z $installed ]] || purge || true
  rm -rf "$work"
}
trap cleanup EXIT

version=$(dpkg-parsechangelog -l debian/changelog -S Version)
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -q DEB_HOST_MULTIARCH)
src=$work/stresep-${version%-*}
mkdir "$src"
# dpkg-buildpackage writes into the tree and its parent: build a copy of the
# files git knows (or would), never the checkout itself.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard | tar -c --null -T - | tar -x -C "$src"
else
  tar -c --exclude=./out --exclude='./build*' --exclude=./obj-\* . | tar -x -C "$src"
fi

say "dpkg-buildpackage -us -uc -b -j$jobs (DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS:-})"
start=$SECONDS
if ! (cd "$src" && dpkg-buildpackage -us -uc -b -j"$jobs") >"$work/build.log" 2>&1; then
  tail -n 80 "$work/build.log"
  fail "dpkg-buildpackage"
fi
if ! grep -E '^[0-9]+% tests passed' "$work/build.log"; then
  [[ ${DEB_BUILD_OPTIONS:-} == *nocheck* ]] || fail "the package build ran no test suite"
  echo "the suite was skipped (nocheck)"
fi
echo "built in $((SECONDS - start)) s"

for deb in "$work"/*.deb; do
  say "$(basename "$deb")"
  dpkg-deb --field "$deb" Package Version Architecture Multi-Arch Section Depends
  dpkg-deb --contents "$deb" | awk '{ print $1, $6, $7, $8 }'
done
deb() { echo "$work/$1_${version}_$arch.deb"; }
field() { dpkg-deb --field "$(deb "$1")" "$2"; }
contents() { dpkg-deb --contents "$(deb "$1")" | awk '{ print $6 }'; }
# Where things went, and what the library depends on.
[[ $(field libstresep1 Depends) =~ ^libc6\ \(\>=\ [0-9.]+\)$ ]] ||
  fail "libstresep1 depends on more than libc6: $(field libstresep1 Depends)"
for p in libstresep1 libstresep-dev; do
  [[ $(field "$p" Multi-Arch) == same ]] || fail "$p is not Multi-Arch: same"
done
contents libstresep1 | grep -qx "./usr/lib/$multiarch/libstresep.so.1.0.0" ||
  fail "libstresep1 lacks /usr/lib/$multiarch/libstresep.so.1.0.0"
for f in include/stresep.h include/stresep.hpp "lib/$multiarch/libstresep.a" \
  "lib/$multiarch/libstresep.so" "lib/$multiarch/pkgconfig/stresep.pc" \
  "lib/$multiarch/cmake/stresep/stresepConfig.cmake" share/man/man3/stresep.3.gz \
  share/man/man3/_stresep.3.gz; do
  contents libstresep-dev | grep -qx "./usr/$f" || fail "libstresep-dev lacks /usr/$f"
done
for f in bin/stresep-split share/man/man1/stresep-split.1.gz; do
  contents stresep-split | grep -qx "./usr/$f" || fail "stresep-split lacks /usr/$f"
done
say "libstresep1: shlibs and symbols"
dpkg-deb --ctrl-tarfile "$(deb libstresep1)" | tar -xO ./shlibs ./symbols ./triggers

# Overrides are shown (O:), with their reasons (N:); E: or W: fails.
say "lintian --display-info --show-overrides"
status=0
lintian --display-info --show-overrides --fail-on none "$work/stresep_${version}_$arch.changes" \
  >"$work/lintian.log" 2>&1 || status=$?
grep -v '^running with root privileges' "$work/lintian.log" || echo "(no tag)"
((status == 0)) || fail "lintian exited with $status"
! grep -qE '^[EW]: ' "$work/lintian.log" || fail "lintian reported an error or a warning"
echo "lintian: $(grep -c '^E: ' "$work/lintian.log") errors, $(grep -c '^W: ' "$work/lintian.log")" \
  "warnings, $(grep -c '^I: ' "$work/lintian.log") info, $(grep -c '^O: ' "$work/lintian.log") overridden"

say "install ${packages[*]}"
installed=1
debs=()
for p in "${packages[@]}"; do debs+=("$(deb "$p")"); done
DEBIAN_FRONTEND=noninteractive apt-get install "${apt_opts[@]}" "${debs[@]}" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "installing the packages"; }
dpkg-query -W -f='${Package} ${Version} ${Status}\n' "${packages[@]}"
ldconfig -p | grep -F "libstresep.so.1 " || fail "ldconfig does not know libstresep.so.1"

say "consumers of the installed packages"
bash tests/consumers/consume.sh

say "the installed stresep-split"
command -v stresep-split
out=$(printf 'alpha,be\\,ta,,gamma\n' | stresep-split)
printf '%s\n' "$out"
[[ $out == $'alpha\nbe,ta\n\ngamma' ]] || fail "stresep-split split the line wrongly"
man -w stresep _stresep stresep-split

say "purge"
purge
for p in "${packages[@]}"; do
  if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'installed'; then
    fail "$p is still installed"
  fi
done
for f in /usr/include/stresep.h "/usr/lib/$multiarch/libstresep.so.1" /usr/bin/stresep-split; do
  [[ ! -e $f ]] || fail "$f is still there after the purge"
done
! ldconfig -p | grep -qF libstresep.so.1 || fail "ldconfig still lists libstresep.so.1"
echo "purged: no file left, ldconfig forgot the library"
echo "Debian packages: ok"
