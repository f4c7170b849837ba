#!/usr/bin/python3
"""Faults of the disk under a running conversion, through teskhost.exe under Wine. Each case must
end with teskhost's final report (no crash, no hang) and the error code the case expects:
- a full disk: the output folder is a small tmpfs (mounted for the test; needs root, skipped
  otherwise); the spool writes fail, the conversion still ends, the error code is 7 and the spool
  files are gone afterwards;
- an output folder that disappears while capturing: removed with everything in it; the open files
  live on until they are closed, and the conversion ends normally.
Usage: faults_test.py BIN_DIR WINE_RUNNER"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time


def teskhost(bin_dir, runner, folder, seconds, size, during=None):
    wout = subprocess.run(["winepath", "-w", os.path.join(folder, "out.264")], capture_output=True,
                          text=True).stdout.strip()
    p = subprocess.Popen([runner, os.path.join(bin_dir, "teskhost.exe"), "--seconds", str(seconds), "--fps", "5",
                          "--size", size, "--out", wout], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if during:
        time.sleep(seconds / 2)
        during()
    out, _ = p.communicate(timeout=180)
    m = re.search(r"error code (-?\d+)", out)
    return (int(m.group(1)) if m else None), out


def full_disk(bin_dir, runner):
    if os.geteuid() != 0:
        return ["skipped: mounting a tmpfs needs root"], []
    mnt = tempfile.mkdtemp(prefix="tesk-full-")
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=3m", "tmpfs", mnt]).returncode != 0:
        os.rmdir(mnt)
        return ["skipped: tmpfs cannot be mounted here"], []
    try:
        code, out = teskhost(bin_dir, runner, mnt, 3, "640x480")
        failures = []
        if code != 7:
            failures.append(f"full disk: error code {code}, expected 7: {out[-300:]}")
        left = [f for f in os.listdir(mnt) if f.startswith("output")]
        if left:
            failures.append(f"full disk: spool files left: {left}")
        return [f"full disk: error code {code}"], failures
    finally:
        subprocess.run(["umount", mnt])
        os.rmdir(mnt)


def folder_gone(bin_dir, runner):
    folder = tempfile.mkdtemp(prefix="tesk-gone-")
    code, out = teskhost(bin_dir, runner, folder, 4, "320x240", during=lambda: shutil.rmtree(folder))
    shutil.rmtree(folder, ignore_errors=True)
    failures = [] if code == 0 else [f"folder gone: error code {code}, expected 0: {out[-300:]}"]
    return [f"folder gone: error code {code}"], failures


def main():
    bin_dir, runner = sys.argv[1], sys.argv[2]
    failures = []
    for case in (full_disk, folder_gone):
        notes, fails = case(bin_dir, runner)
        for n in notes:
            print(n)
        failures += fails
    for f in failures:
        print("FAIL", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
