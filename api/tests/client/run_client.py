#!/usr/bin/python3
"""Runs a test client (teskcap_client.c) under Wine with its output in a fresh temp folder and
checks what a host would: exit code 0 (GetTeskError 0 after the conversion ended), an output file
that ffmpeg decodes to at least one picture, and no spool file left beside it.
Usage: run_client.py WINE_RUN EXE"""
import os
import shutil
import subprocess
import sys
import tempfile


def main():
    wine_run, exe = sys.argv[1], sys.argv[2]
    folder = tempfile.mkdtemp(prefix="tesk-client-")
    try:
        out = os.path.join(folder, "out.264")
        env = dict(os.environ, TESK_CLIENT_OUT="Z:" + out.replace("/", "\\"))
        run = subprocess.run([wine_run, exe], env=env, capture_output=True, text=True, timeout=240)
        print(run.stdout.strip())
        problems = []
        if run.returncode != 0:
            problems.append(f"exit code {run.returncode}: {run.stderr.strip()[-2000:]}")
        if not os.path.exists(out):
            problems.append("no output file")
        else:
            probe = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                    "-show_entries", "stream=nb_read_frames,width,height", "-of", "csv=p=0", out],
                                   capture_output=True, text=True)
            fields = probe.stdout.strip().split(",")
            frames = int(fields[2]) if probe.returncode == 0 and len(fields) == 3 and fields[2].isdigit() else 0
            print(f"{os.path.basename(exe)}: {os.path.getsize(out)} bytes, ffprobe: {probe.stdout.strip()} "
                  f"(width,height,frames)")
            if frames <= 0:
                problems.append(f"the output decodes to no picture: {probe.stdout.strip()} {probe.stderr.strip()}")
        left = sorted(set(os.listdir(folder)) - {"out.264"})
        if left:
            problems.append(f"files left beside the output: {left}")
        for p in problems:
            print(f"{exe}: {p}")
        return 1 if problems else 0
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
