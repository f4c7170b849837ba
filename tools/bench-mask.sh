#!/usr/bin/env bash
# ./dev bench mask: speed (Mpixel/s, one thread) and accuracy (% of blocks as generated) of the
# lossless-region mask on generated 1920x1080 mixed screens: the native build, then the 32-bit
# code of the DLL under Wine when the win32 build is there. Prints figures; asserts nothing.
set -euo pipefail
. "$(dirname "$0")/bench_both.sh"
bench_both halvik31_mask_bench
