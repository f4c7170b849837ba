# Sourced by benches that have a native program and its 32-bit build: bench_both NAME runs
# $TESK_BUILD/native/bin/NAME, then NAME.exe of the win32 build under Wine when it is there.
bench_both() {
  local here build native win32
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  build=${TESK_BUILD:?run through ./dev bench}
  native=$build/native/bin/$1
  [ -x "$native" ] || { echo "bench: $native not built" >&2; return 1; }
  echo "-- native (host, 64-bit)"
  "$native"
  win32=$build/win32/bin/$1.exe
  if [ -f "$win32" ]; then
    echo "-- win32 (32-bit, under Wine)"
    "$here/wine-run.sh" "$win32"
  fi
}
