#!/usr/bin/env bash
# ./dev bench soak: 50 create/start/stop/delete cycles in one process under Wine. After each cycle
# the program reports a fresh handle's value; this script samples the process's threads, resident
# and data memory from /proc at the same moment, and prints the growth from the first cycle.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exe=${TESK_BUILD:-$root/build}/win32/bin/teskcap_soak.exe
export WINEARCH=win32 WINEDEBUG=-all WINEPREFIX=${TESK_BUILD:-$root/build}/win32/wineprefix
wine "$exe" "${SOAK_CYCLES:-50}" 2>/dev/null | {
  first=""
  printf '%6s %12s %8s %10s %10s\n' cycle "handle +" threads "rss KB" "data KB"
  while read -r line; do
    case "$line" in cycle*) ;; *) echo "$line"; continue ;; esac
    pid=$(pgrep -f 'teskcap_soak.exe' | head -1)
    threads=$(awk '/^Threads:/{print $2}' /proc/$pid/status)
    rss=$(awk '/^VmRSS:/{print $2}' /proc/$pid/status)
    data=$(awk '/^VmData:/{print $2}' /proc/$pid/status)
    n=$(sed 's/cycle \([0-9]*\).*/\1/' <<<"$line")
    grow=$(sed 's/.*(\(.*\))/\1/' <<<"$line")
    [ -z "$first" ] && first="$threads $rss $data"
    if [ "$n" = 1 ] || [ $((n % 10)) = 0 ]; then printf '%6s %12s %8s %10s %10s\n' "$n" "$grow" "$threads" "$rss" "$data"; fi
    last="$threads $rss $data"; lastgrow=$grow
  done
  read -r t0 r0 d0 <<<"$first"; read -r t1 r1 d1 <<<"$last"
  echo "growth from cycle 1 to the last: handles ${lastgrow}, threads $((t1 - t0)), rss $((r1 - r0)) KB, data $((d1 - d0)) KB"
}
