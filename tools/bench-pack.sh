#!/usr/bin/env bash
# MORVAK.DLL's packer beside zlib and zstd at level 1 on generated 1920x1080 screen frames:
# pack and unpack MB/s and ratio, measured natively in one run (figures only, nothing asserted).
set -euo pipefail
bin=${TESK_BUILD:-$(pwd)/build}/native/bin
"$bin/morvak_bench"
