#!/usr/bin/env bash
# ./dev bench mask: speed (Mpixel/s, one thread) and accuracy (% of blocks as generated) of the
# lossless-region mask on generated 1920x1080 mixed screens. Prints figures; asserts nothing.
set -euo pipefail
bin=${TESK_BUILD:?run through ./dev bench}/native/bin/halvik31_mask_bench
[ -x "$bin" ] || { echo "bench-mask: $bin not built" >&2; exit 1; }
"$bin"
