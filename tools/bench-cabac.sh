#!/usr/bin/env bash
# ./dev bench cabac: speed of the CABAC encoder (Mbin/s) against the standard's bit-serial
# procedure in the same process, and residual blocks per second: the native build, then the
# 32-bit code under Wine when the win32 build is there. Prints figures; asserts nothing.
set -euo pipefail
. "$(dirname "$0")/bench_both.sh"
bench_both kivostra_cabac_bench
