# SPDX-License-Identifier: BSD-2-Clause
# Sourced by the CI scripts: what they all need, written once.

# need PACKAGE...: installs those of Debian's packages that are missing, after
# one apt-get update; a machine that has them all is left alone.
need() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  apt-get update -o DPkg::Lock::Timeout=600
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
    -o DPkg::Lock::Timeout=600 "${missing[@]}"
}

# step TEXT...: the heading of one job in the log.
step() { printf '\n=== %s\n' "$*"; }

# fail TEXT...: says what failed and stops.
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
