#!/usr/bin/env bash
# ./dev bench cabac: speed of the CABAC encoder (Mbin/s) against the standard's bit-serial
# procedure in the same process, and residual blocks per second: the native build, then the
# 32-bit code under Wine when the win32 build is there. Prints figures; asserts nothing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${TESK_BUILD:?run through ./dev bench}
native=$build/native/bin/kivostra_cabac_bench
[ -x "$native" ] || { echo "bench-cabac: $native not built" >&2; exit 1; }
echo "-- native (host, 64-bit)"
"$native"
win32=$build/win32/bin/kivostra_cabac_bench.exe
if [ -f "$win32" ]; then
  echo "-- win32 (32-bit, under Wine)"
  "$here/wine-run.sh" "$win32"
fi
