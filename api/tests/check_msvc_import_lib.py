#!/usr/bin/python3
"""The MSVC import library binds every decorated __stdcall name a caller links against to the
undecorated export of teskcap.dll ("Name type: undecorate"). With --client, a program linked
against an import library of teskcap.dll imports exactly the eight undecorated names from it
(objdump -p of the program), and with --only, nothing but teskcap.dll and the DLLs listed (a client
built for the MSVC ABI without a C runtime imports no msvcrt.dll or other runtime DLL).
Usage: check_msvc_import_lib.py LIB [--client EXE [--only a.dll,b.dll]]"""
import argparse
import re
import subprocess
import sys

EXPECT = {"CreateScreenCapture": 16, "StartScreenCapture": 16, "StopScreenCapture": 4, "SetTeskPlayTimer": 8,
          "DeleteScreenCapture": 4, "IsTeskConverting": 4, "GetTeskConvertPercentage": 4, "GetTeskError": 4}


def check_lib(lib):
    dump = subprocess.run(["llvm-readobj", lib], capture_output=True, text=True, check=True).stdout
    members = re.findall(r"Format: COFF-import-file\nType: code\nName type: (\S+)\nSymbol: __imp__(\w+)@(\d+)", dump)
    got = {name: (int(size), kind) for kind, name, size in members}
    want = {name: (size, "undecorate") for name, size in EXPECT.items()}
    if got != want:
        return [f"import members {got}, expected {want}"]
    print(f"{lib}: {len(got)} imports, all bound to undecorated names")
    return []


def imports_of(exe):
    """{dll name (lower case): [imported names]} from objdump -p's import tables."""
    dump = subprocess.run(["i686-w64-mingw32-objdump", "-p", exe], capture_output=True, text=True, check=True).stdout
    tables = {}
    current = None
    for line in dump.splitlines():
        m = re.match(r"\s*DLL Name: (\S+)", line)
        if m:
            current = tables.setdefault(m.group(1).lower(), [])
            continue
        if current is None:
            continue
        if not line.strip() or "Hint/Ord" in line:
            if not line.strip():
                current = None
            continue
        m = re.match(r"\s*[0-9a-f]+\s+\d+\s+(\S+)", line)
        if m:
            current.append(m.group(1))
    return tables


def check_client(exe, only):
    problems = []
    tables = imports_of(exe)
    names = sorted(tables.get("teskcap.dll", []))
    if names != sorted(EXPECT):
        problems.append(f"imports {names} from teskcap.dll, expected {sorted(EXPECT)}")
    if only is not None:
        allowed = {"teskcap.dll"} | {d.lower() for d in only.split(",") if d}
        extra = sorted(set(tables) - allowed)
        if extra:
            problems.append(f"imports from {extra} beyond {sorted(allowed)}")
    if not problems:
        print(f"{exe}: imports the {len(names)} names from teskcap.dll; DLLs: {', '.join(sorted(tables))}")
    return [f"{exe}: {p}" for p in problems]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("lib")
    ap.add_argument("--client")
    ap.add_argument("--only")
    args = ap.parse_args()
    problems = check_lib(args.lib)
    if args.client:
        problems += check_client(args.client, args.only)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
