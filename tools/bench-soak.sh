#!/usr/bin/env bash
# ./dev bench soak: 50 create/start/stop/delete cycles in one process under Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/wine-run.sh" "${TESK_BUILD:-$root/build}/win32/bin/teskcap_soak.exe" "${SOAK_CYCLES:-50}"
