#!/usr/bin/env python3
"""The MSVC import library binds every decorated __stdcall name a caller links against to the
undecorated export of teskcap.dll ("Name type: undecorate"). Usage: check_msvc_import_lib.py LIB"""
import re
import subprocess
import sys

EXPECT = {"CreateScreenCapture": 16, "StartScreenCapture": 16, "StopScreenCapture": 4, "SetTeskPlayTimer": 8,
          "DeleteScreenCapture": 4, "IsTeskConverting": 4, "GetTeskConvertPercentage": 4, "GetTeskError": 4}

dump = subprocess.run(["llvm-readobj", sys.argv[1]], capture_output=True, text=True, check=True).stdout
members = re.findall(r"Format: COFF-import-file\nType: code\nName type: (\S+)\nSymbol: __imp__(\w+)@(\d+)", dump)
got = {name: (int(size), kind) for kind, name, size in members}
want = {name: (size, "undecorate") for name, size in EXPECT.items()}
if got != want:
    print(f"import members {got}, expected {want}")
    sys.exit(1)
print(f"{sys.argv[1]}: {len(got)} imports, all bound to undecorated names")
