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

# step TEXT...: the heading of one job in the log, with the seconds since
# CI began (CI_START, set by the first script that sources this file).
export CI_START=${CI_START:-$(date +%s)}
step() { printf '\n=== %s [%d s]\n' "$*" $(($(date +%s) - CI_START)); }

# fail TEXT...: says what failed and stops.
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
