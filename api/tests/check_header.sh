#!/usr/bin/env bash
# teskcap.h compiles on its own, as the first and only include, as C (C89, C99, C11) and C++
# (C++98, C++11, C++17) with -Wall -Wextra -pedantic -Werror, for MinGW (i686-w64-mingw32-gcc/g++)
# and for the MSVC ABI (clang --target=i686-pc-windows-msvc, which has no Windows SDK headers here:
# only the compiler's own stddef.h and stdint.h). The unit uses every declaration with its
# documented type, so that a wrong or missing type fails too.
# Usage: check_header.sh API_DIR
set -uo pipefail
api=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/unit.c" <<'UNIT'
#include "teskcap.h"
typedef TESKHANDLE(__stdcall* PFN_Create)(void*, const wchar_t*, uint32_t, uint32_t);
typedef int32_t(__stdcall* PFN_Start)(TESKHANDLE, uint32_t, uint32_t, uint32_t);
typedef int32_t(__stdcall* PFN_Timer)(TESKHANDLE, uint32_t);
typedef int32_t(__stdcall* PFN_One)(TESKHANDLE);
int UseEveryDeclaration(void);
int UseEveryDeclaration(void) {
    PFN_Create create = CreateScreenCapture;
    PFN_Start start = StartScreenCapture;
    PFN_Timer timer = SetTeskPlayTimer;
    PFN_One one[6];
    const wchar_t path[] = L"out.264";
    TESKHANDLE h;
    one[0] = StopScreenCapture;
    one[1] = DeleteScreenCapture;
    one[2] = IsTeskConverting;
    one[3] = GetTeskConvertPercentage;
    one[4] = GetTeskError;
    one[5] = 0;
    h = create(0, path, 0, 0);
    return start(h, 0, 1000, 5) + timer(h, 40) + (one[4](h) == TESK_ERROR_CREATEFILE) + TESK_ERROR_NONE +
           TESK_ERROR_READFILE + TESK_ERROR_WRITEFILE + TESK_ERROR_CREATEEVENT + TESK_ERROR_CREATETHREAD +
           TESK_ERROR_DISKFULL + TESK_ERROR_MEMORY;
}
UNIT
cp "$work/unit.c" "$work/unit.cpp"
flags=(-Wall -Wextra -pedantic -Werror -I"$api" -c)
failed=0
run() {  # label, compiler command...
  local label=$1; shift
  if out=$("$@" -o "$work/unit.o" 2>&1); then
    echo "ok   $label"
  else
    echo "FAIL $label: $*"
    echo "$out"
    failed=1
  fi
}
for std in c89 c99 c11; do
  run "mingw gcc -std=$std" i686-w64-mingw32-gcc -std=$std "${flags[@]}" "$work/unit.c"
  run "clang msvc -std=$std" clang --target=i686-pc-windows-msvc -std=$std "${flags[@]}" "$work/unit.c"
done
for std in c++98 c++11 c++17; do
  run "mingw g++ -std=$std" i686-w64-mingw32-g++ -std=$std "${flags[@]}" "$work/unit.cpp"
  run "clang msvc -std=$std" clang++ --target=i686-pc-windows-msvc -std=$std "${flags[@]}" "$work/unit.cpp"
done
exit $failed
