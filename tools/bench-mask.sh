#!/usr/bin/env bash
# ./dev bench mask: speed (Mpixel/s, one thread) and accuracy (% of blocks as generated) of the
# lossless-region mask on generated 1920x1080 mixed screens: the native build, then the 32-bit
# code of the DLL under Wine when the win32 build is there. Prints figures; asserts nothing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${TESK_BUILD:?run through ./dev bench}
native=$build/native/bin/halvik31_mask_bench
[ -x "$native" ] || { echo "bench-mask: $native not built" >&2; exit 1; }
echo "-- native (host, 64-bit)"
"$native"
win32=$build/win32/bin/halvik31_mask_bench.exe
if [ -f "$win32" ]; then
  echo "-- win32 (the DLL's 32-bit code, under Wine)"
  "$here/wine-run.sh" "$win32"
fi
