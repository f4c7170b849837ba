#!/usr/bin/env python3
"""A full disk: teskhost records into a small tmpfs (mounted for the test; needs root, skipped
otherwise). The spool writes fail with the disk full, the conversion still ends, teskhost reports
error code 7 and the spool files are gone afterwards. Usage: full_disk_test.py BIN_DIR WINE_RUNNER"""
import os
import subprocess
import sys
import tempfile


def main():
    bin_dir, runner = sys.argv[1], sys.argv[2]
    if os.geteuid() != 0:
        print("skipped: mounting a tmpfs needs root")
        return 0
    mnt = tempfile.mkdtemp(prefix="tesk-full-")
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=3m", "tmpfs", mnt]).returncode != 0:
        print("skipped: tmpfs cannot be mounted here")
        os.rmdir(mnt)
        return 0
    try:
        wout = subprocess.run(["winepath", "-w", os.path.join(mnt, "out.264")], capture_output=True,
                              text=True).stdout.strip()
        p = subprocess.run([runner, os.path.join(bin_dir, "teskhost.exe"), "--seconds", "3", "--fps", "5", "--size",
                            "640x480", "--out", wout], capture_output=True, text=True, timeout=180)
        left = sorted(os.listdir(mnt))
        print(p.stdout[-300:])
        failures = []
        if p.returncode != 7:
            failures.append(f"exit code {p.returncode}, expected 7 (disk full)")
        if any(f.startswith("output") for f in left):
            failures.append(f"spool files left: {left}")
        for f in failures:
            print("FAIL", f)
        return 1 if failures else 0
    finally:
        subprocess.run(["umount", mnt])
        os.rmdir(mnt)


if __name__ == "__main__":
    sys.exit(main())
