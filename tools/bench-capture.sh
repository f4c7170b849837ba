#!/usr/bin/env bash
# Capture bench: cost of a full-window grab, a quiet capture step and a step with a changed band,
# on a 1920x1080 window under Wine, then the spool packer against zlib and zstd. Run by
# ./dev bench capture (which provides the X display).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${TESK_BUILD:-$here/../build}
bash "$here/wine-run.sh" "$build/win32/bin/capture_bench.exe"
# The capture side's packer of spool frames, natively beside zlib and zstd.
bash "$here/bench-pack.sh"
