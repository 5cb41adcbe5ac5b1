#!/usr/bin/env bash
# scripts/install-deps run by an ordinary user, with one package missing: without sudo, and with
# a sudo that refuses, it names the package in the exact apt-get line to run as root and fails.
# The tools it calls are stand-ins in a PATH of their own; nothing is installed.
set -euo pipefail
script="$(cd "$(dirname "$0")" && pwd)/install-deps"
bin=$(mktemp -d)
trap 'rm -rf "$bin"' EXIT
for tool in grep cat; do ln -s "$(command -v "$tool")" "$bin/$tool"; done
printf '#!/bin/sh\necho 1000\n' > "$bin/id"
# Every package is installed but lirc.
printf '#!/bin/sh\nfor a; do p=$a; done\n[ "$p" = lirc ] && exit 1\nprintf "install ok installed"\n' \
  > "$bin/dpkg-query"
chmod +x "$bin/id" "$bin/dpkg-query"
want='  apt-get update && apt-get install -y --no-install-recommends lirc'
bash=$(command -v bash)

check() {  # what
  local out status=0
  out=$(PATH="$bin" "$bash" "$script" 2>&1) || status=$?
  if [ "$status" -eq 0 ]; then
    echo "FAIL ($1): ended with status 0" >&2
    exit 1
  fi
  if ! grep -qxF -- "$want" <<<"$out"; then
    echo "FAIL ($1): no line '$want' in:" >&2
    echo "$out" >&2
    exit 1
  fi
  echo "ok ($1)"
}

check "no sudo"
printf '#!/bin/sh\necho "user is not in the sudoers file." >&2\nexit 1\n' > "$bin/sudo"
chmod +x "$bin/sudo"
check "sudo refuses"
