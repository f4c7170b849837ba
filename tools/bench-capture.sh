#!/usr/bin/env bash
# Capture bench: cost of a full-window grab, a quiet capture step and a step with a changed band,
# on a 1920x1080 window under Wine. Run by ./dev bench capture (which provides the X display).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${TESK_BUILD:-$here/../build}
bash "$here/wine-run.sh" "$build/win32/bin/capture_bench.exe"
