#!/usr/bin/env bash
# scripts/run builds only what it starts: the build it asks of cmake names exactly the programs
# veltrop and veltrop-remote. cmake is a stand-in that notes its arguments and stops the run at
# the build; every package counts as installed.
set -euo pipefail
script="$(cd "$(dirname "$0")" && pwd)/run"
bin=$(mktemp -d)
trap 'rm -rf "$bin"' EXIT
printf '#!/bin/sh\nprintf "install ok installed"\n' > "$bin/dpkg-query"
cat > "$bin/cmake" <<'FAKE'
#!/bin/sh
echo "$*" >> "$(dirname "$0")/calls"
case "$1" in --build) exit 3 ;; esac
FAKE
chmod +x "$bin/dpkg-query" "$bin/cmake"
status=0
PATH="$bin:$PATH" bash "$script" >/dev/null 2>&1 || status=$?
if [ "$status" -ne 3 ]; then
  echo "FAIL: scripts/run did not stop at the build (status $status); cmake was called with:" >&2
  cat "$bin/calls" >&2 2>/dev/null || true
  exit 1
fi
build=$(grep -- '^--build' "$bin/calls")
targets=$(sed -n 's/.*--target \(.*\)$/\1/p' <<<"$build" | tr ' ' '\n' | sort | tr '\n' ' ')
if [ "$targets" != "veltrop veltrop-remote " ]; then
  echo "FAIL: scripts/run builds '$build', not only veltrop and veltrop-remote" >&2
  exit 1
fi
echo "ok: $build"
