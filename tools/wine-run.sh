#!/usr/bin/env bash
# Runs a Windows program under Wine on a virtual X display: CTest's emulator for the win32 build.
# The Wine prefix is created once per build folder (TESK_WINEPREFIX, else beside the program's
# bin folder). Without a DISPLAY it starts its own Xvfb for this one run and stops it afterwards.
set -uo pipefail
prog=$1; shift
bindir=$(cd "$(dirname "$prog")" && pwd)
export WINEARCH=win32 WINEDEBUG=${WINEDEBUG:--all}
export WINEPREFIX=${TESK_WINEPREFIX:-$(dirname "$bindir")/wineprefix}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
if [ ! -f "$WINEPREFIX/.tesk-ready" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.tesk-ready" ]; then
      wineboot -i >/dev/null 2>&1 && wineserver -w && touch "$WINEPREFIX/.tesk-ready"
    fi
  ) 9>"$WINEPREFIX.lock"
fi
xpid=""
if [ -z "${DISPLAY:-}" ]; then
  . "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
  xvfb_start
  xpid=$XVFB_PID
fi
# Output goes through a file: wineserver and the desktop process outlive the program and would
# otherwise hold CTest's pipes open until they exit.
out=$(mktemp)
wine "$prog" "$@" >"$out" 2>&1
rc=$?
cat "$out"
rm -f "$out"
[ -n "$xpid" ] && kill "$xpid" 2>/dev/null
exit $rc
