#!/usr/bin/python3
"""End to end: teskhost.exe plays its synthetic recording under Wine, teskcap.dll converts it, and
ffmpeg (a decoder nobody here wrote) decodes the output. For each frame rate the test checks the
frame count against length x rate, the first picture, the burned-in time code of every picture
against its place in the stream, the final percentage, the error code and that the spool files
are gone. Usage: e2e_test.py BIN_DIR WINE_RUNNER [fps...]"""
import os
import re
import subprocess
import sys
import tempfile

import numpy as np

SECONDS = 4
W, H = 320, 240
CODE_BITS, STRIPE = 14, 6


def read_time_code(frame, y=H // 2):
    """The time code stripes at the right edge (see host/scene.h), in tenths of a second."""
    x0 = W - (CODE_BITS + 2) * STRIPE
    def luma(i):
        return int(frame[y, x0 + i * STRIPE + STRIPE // 2].mean())
    if luma(0) < 160 or luma(CODE_BITS + 1) < 160:
        return None
    v = 0
    for i in range(CODE_BITS):
        v = (v << 1) | (1 if luma(i + 1) >= 128 else 0)
    return v


def run(bin_dir, runner, fps):
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "out.264")
        wout = subprocess.run(["winepath", "-w", out], capture_output=True, text=True).stdout.strip()
        proc = subprocess.run([runner, os.path.join(bin_dir, "teskhost.exe"), "--seconds", str(SECONDS), "--fps",
                               str(fps), "--size", f"{W}x{H}", "--out", wout],
                              capture_output=True, text=True, timeout=120)
        log = proc.stdout + proc.stderr
        if proc.returncode != 0:
            return [f"fps {fps}: teskhost exit code {proc.returncode}: {log[-400:]}"]
        left = sorted(os.listdir(tmp))
        if left != ["out.264"]:
            failures.append(f"fps {fps}: files left beside the output: {left}")
        percents = [int(p) for p in re.findall(r"(\d+)%", log)]
        if not percents or percents[-1] < 90:
            failures.append(f"fps {fps}: final percentage {percents[-1:]}")
        dec = subprocess.run(["ffmpeg", "-v", "error", "-xerror", "-i", out, "-f", "rawvideo", "-pix_fmt", "rgb24",
                              "-"], capture_output=True)
        if dec.returncode != 0 or dec.stderr:
            return failures + [f"fps {fps}: ffmpeg: {dec.stderr.decode()[-400:]}"]
        frames = np.frombuffer(dec.stdout, np.uint8).reshape(-1, H, W, 3)
        n = len(frames)
        expect = SECONDS * fps
        if abs(n - expect) > 2:
            failures.append(f"fps {fps}: {n} frames, expected about {expect}")
        title = frames[0][14, 150].astype(int)  # inside the title bar
        if np.abs(title - np.array([32, 48, 96])).max() > 24:
            failures.append(f"fps {fps}: first picture does not show the title bar: {title}")
        period = 1000 // fps
        codes = [read_time_code(f) for f in frames]
        bad = [(k, c) for k, c in enumerate(codes) if c is None or abs(c * 100 - k * period) > 450]
        if len(bad) > max(1, n // 10):
            failures.append(f"fps {fps}: {len(bad)} of {n} pictures show another time: {bad[:8]}")
        print(f"fps {fps}: {n} frames (expected {expect}), {os.path.getsize(out)} bytes, "
              f"time codes off in {len(bad)}, final {percents[-1:]}%")
    return failures


def main():
    bin_dir, runner = sys.argv[1], sys.argv[2]
    rates = [int(a) for a in sys.argv[3:]] or [3, 5, 8]
    failures = []
    for fps in rates:
        failures += run(bin_dir, runner, fps)
    for f in failures:
        print("FAIL", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
