#!/usr/bin/env python3
"""Checks a built Windows binary: PE32 for i386, imports only system DLLs and, with --exports,
exports exactly the given names at the given ordinals (no decorated duplicates).
Usage: check_pe.py FILE [--exports Name=1,Other=2]"""
import re
import subprocess
import sys

SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "msvcrt.dll", "advapi32.dll", "ntdll.dll",
               "shell32.dll", "ole32.dll", "ws2_32.dll", "bcrypt.dll", "psapi.dll"}


def main():
    path = sys.argv[1]
    want = None
    if len(sys.argv) > 3 and sys.argv[2] == "--exports":
        want = {n: int(o) for n, o in (p.split("=") for p in sys.argv[3].split(",") if p)}
    fmt = subprocess.run(["i686-w64-mingw32-objdump", "-f", path], capture_output=True, text=True, check=True).stdout
    problems = []
    if "file format pei-i386" not in fmt:
        problems.append("not a PE32 i386 file")
    dump = subprocess.run(["i686-w64-mingw32-objdump", "-p", path], capture_output=True, text=True, check=True).stdout
    imports = re.findall(r"DLL Name: (\S+)", dump)
    for dll in imports:
        if dll.lower() not in SYSTEM_DLLS:
            problems.append(f"imports a non-system DLL: {dll}")
    if want is not None:
        base_m = re.search(r"Ordinal Base (\d+)", dump)
        base = int(base_m.group(1)) if base_m else 0
        table = dump.split("[Ordinal/Name Pointer] Table", 1)
        got = {}
        if len(table) == 2:
            for line in table[1].splitlines()[1:]:
                m = re.match(r"\s*\[\s*(\d+)\]\s+(\S+)", line)
                if not m:
                    break
                got[m.group(2)] = int(m.group(1)) + base
        if got != want:
            problems.append(f"exports {sorted(got.items(), key=lambda x: x[1])}, expected "
                            f"{sorted(want.items(), key=lambda x: x[1])}")
    for p in problems:
        print(f"{path}: {p}")
    if not problems:
        print(f"{path}: PE32 i386, imports {', '.join(imports)}" + (f", exports {len(want)} names" if want else ""))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
