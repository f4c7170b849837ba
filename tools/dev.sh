#!/usr/bin/env bash
# ./dev setup | build [native|win32] | test [native|win32] [ctest args...] | demo | bench [name...]
# TESK_BUILD names the build folder (default build/), so that several work trees can build side by side.
set -euo pipefail
root=$(pwd)
build=${TESK_BUILD:-$root/build}
jobs=$(nproc)

configure() {  # $1 = native | win32
  local dir=$build/$1
  # Configured every time: folders that gained a CMakeLists.txt are picked up.
  local extra=()
  [ "$1" = win32 ] && extra=(-DCMAKE_TOOLCHAIN_FILE=$root/cmake/mingw-i686.cmake)
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${extra[@]}" >/dev/null
}

do_build() {
  local targets=("$@"); [ ${#targets[@]} -eq 0 ] && targets=(native win32)
  for t in "${targets[@]}"; do
    configure "$t"
    cmake --build "$build/$t" -j "$jobs" | grep -v -E '^\[[0-9]+/[0-9]+\] ' || true
    [ "${PIPESTATUS[0]}" -eq 0 ] || { echo "build of $t failed" >&2; exit 1; }
  done
}

with_display() {  # runs "$@" with one Xvfb for the whole run
  . "$root/tools/xvfb.sh"
  xvfb_start
  local rc=0
  "$@" || rc=$?
  kill "$XVFB_PID" 2>/dev/null || true
  return $rc
}

# The portable tests that run threads, once more under ThreadSanitizer (a build of their own).
tsan_tests() {
  local names=(instance_play_clock_test)
  echo "== tests: native under ThreadSanitizer"
  cmake -S "$root" -B "$build/native-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESK_SANITIZE=thread >/dev/null
  cmake --build "$build/native-tsan" -j "$jobs" --target "${names[@]}" | grep -v -E '^\[[0-9]+/[0-9]+\] ' || true
  [ "${PIPESTATUS[0]}" -eq 0 ] || return 1
  local pattern; pattern="^($(IFS='|'; echo "${names[*]}"))\$"
  ctest --test-dir "$build/native-tsan" -R "$pattern" --timeout 900 --output-on-failure
}

do_test() {
  local targets=()
  while [ $# -gt 0 ] && { [ "$1" = native ] || [ "$1" = win32 ]; }; do targets+=("$1"); shift; done
  [ ${#targets[@]} -eq 0 ] && targets=(native win32)
  bash "$root/tools/setup.sh"
  do_build "${targets[@]}"
  local rc=0
  for t in "${targets[@]}"; do
    echo "== tests: $t"
    if [ "$t" = win32 ]; then
      with_display ctest --test-dir "$build/$t" -j "$jobs" --timeout 900 --output-on-failure "$@" || rc=1
      WINEPREFIX=$build/win32/wineprefix wineserver -k 2>/dev/null || true
    else
      ctest --test-dir "$build/$t" -j "$jobs" --timeout 900 --output-on-failure "$@" || rc=1
      tsan_tests || rc=1
    fi
  done
  return $rc
}

cmd=${1:-}; [ $# -gt 0 ] && shift
case "$cmd" in
  setup) bash "$root/tools/setup.sh" ;;
  build) bash "$root/tools/setup.sh"; do_build "$@" ;;
  test) do_test "$@" ;;
  demo|bench)
    bash "$root/tools/setup.sh"; do_build
    [ -f "$root/tools/$cmd.sh" ] || { echo "./dev $cmd: not available yet" >&2; exit 2; }
    TESK_BUILD=$build with_display bash "$root/tools/$cmd.sh" "$@" ;;
  *) echo "usage: ./dev setup | build [native|win32] | test [native|win32] [ctest args] | demo | bench [name...]" >&2; exit 2 ;;
esac
