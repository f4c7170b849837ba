#!/usr/bin/env bash
# ./dev bench soak: SOAK_CYCLES (200) create/start/stop/delete cycles of teskcap in one process
# under Wine, then the same count of cycles of the Win32 calls a cycle makes without teskcap, with
# and without loading the encoder and mask libraries. After each cycle a program prints a fresh
# handle's value and the bytes in use in its heaps; this script samples the process's threads,
# resident and data memory from /proc at the same moment. The first quarter of the cycles is
# warm-up; the growth per cycle is measured from its end to the last cycle and printed side by side.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${TESK_BUILD:-$root/build}/win32/bin
export WINEARCH=win32 WINEDEBUG=-all WINEPREFIX=${TESK_BUILD:-$root/build}/win32/wineprefix
cycles=${SOAK_CYCLES:-200}
warm=$((cycles / 4 > 0 ? cycles / 4 : 1))
summary=()

# soak LABEL EXE [ARGS...]: runs one program, prints a sample every 20 cycles and adds its growth
# per cycle after warm-up to the summary.
soak() {
  local label=$1 exe=$2; shift 2
  echo "-- $label"
  printf '%6s %10s %8s %10s %10s %12s\n' cycle "handle +" threads "rss KB" "data KB" "heap bytes"
  local line n grow heap pid threads rss data at_warm="" last=""
  while read -r line; do
    case "$line" in cycle*) ;; *) echo "$line"; continue ;; esac
    pid=$(pgrep -f -- "$bin/$exe" | head -1)
    threads=$(awk '/^Threads:/{print $2}' /proc/$pid/status)
    rss=$(awk '/^VmRSS:/{print $2}' /proc/$pid/status)
    data=$(awk '/^VmData:/{print $2}' /proc/$pid/status)
    n=$(sed 's/cycle \([0-9]*\).*/\1/' <<<"$line")
    grow=$(sed 's/.*(\(.*\)).*/\1/' <<<"$line")
    heap=$(sed 's/.*heap busy \([0-9]*\).*/\1/' <<<"$line")
    if [ "$n" = 1 ] || [ $((n % 20)) = 0 ]; then
      printf '%6s %10s %8s %10s %10s %12s\n' "$n" "$grow" "$threads" "$rss" "$data" "$heap"
    fi
    [ "$n" = "$warm" ] && at_warm="$n $grow $threads $rss $data $heap"
    last="$n $grow $threads $rss $data $heap"
  done < <(wine "$bin/$exe" "$cycles" "$@" 2>/dev/null)
  summary+=("$(awk -v label="$label" -v a="$at_warm" -v b="$last" 'BEGIN {
    split(a, x, " "); split(b, y, " "); c = y[1] - x[1]
    printf "%-44s %9.2f %9.2f %11.0f %8d %8d", label, (y[4] - x[4]) / c, (y[5] - x[5]) / c, (y[6] - x[6]) / c,
      y[2] - x[2], y[3] - x[3] }')")
}

soak "teskcap cycles" teskcap_soak.exe
soak "Win32 calls of a cycle, without teskcap" teskcap_soak_win32_calls.exe
soak "the same, no encoder or mask library loaded" teskcap_soak_win32_calls.exe no-libraries

echo "growth per cycle from cycle $warm to cycle $cycles:"
printf '%-44s %9s %9s %11s %8s %8s\n' "" "rss KB" "data KB" "heap bytes" handles threads
printf '%s\n' "${summary[@]}"
