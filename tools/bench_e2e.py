#!/usr/bin/env python3
"""./dev bench e2e: the CPU cost of a whole conversion against ffmpeg's x11grab + libx264
ultrafast recording the same display at the same time. For each programme teskhost plays 30 s at
1920x1080, 5 fps, while ffmpeg grabs the same screen area. Prints CPU seconds, their ratio, and how
long after StopScreenCapture the conversion finished."""
import os
import re
import subprocess
import sys
import tempfile
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
seconds = int(os.environ.get("E2E_SECONDS", "30"))
runner = os.path.join(root, "tools", "wine-run.sh")
host = os.path.join(root, "dist", "win32", "teskhost.exe")


def wait_cpu(proc):
    """Waits for a child and returns its own CPU seconds (user + system)."""
    _, status, ru = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    return ru.ru_utime + ru.ru_stime


def main():
    display = os.environ["DISPLAY"]
    rows = []
    for scene in ("typing", "busy"):
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, "out.264")
            wout = subprocess.run(["winepath", "-w", out], capture_output=True, text=True).stdout.strip()
            log = open(os.path.join(tmp, "host.log"), "w+")
            h = subprocess.Popen([runner, host, "--seconds", str(seconds), "--fps", "5", "--size", "1920x1080",
                                  "--scene", scene, "--out", wout], stdout=log, stderr=subprocess.STDOUT)
            time.sleep(2)  # the player window is up and playing
            f = subprocess.Popen(["ffmpeg", "-v", "error", "-y", "-f", "x11grab", "-framerate", "5",
                                  "-video_size", "1920x1080", "-i", f"{display}+0,0", "-t", str(seconds - 4),
                                  "-c:v", "libx264", "-preset", "ultrafast", "-threads", "1",
                                  os.path.join(tmp, "ref.mp4")], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            ffmpeg_cpu = wait_cpu(f) * seconds / (seconds - 4)  # scaled to the same length
            wait_cpu(h)
            log.seek(0)
            text = log.read()
            m = re.search(r"cpu ([0-9.]+) s \(conversion ([0-9.]+) s, player ([0-9.]+) s\), drained (\d+) ms", text)
            if not m:
                print(f"{scene}: teskhost did not report (exit {h.returncode}): {text[-400:]}")
                continue
            rows.append((scene, float(m.group(2)), ffmpeg_cpu, int(m.group(4)), os.path.getsize(out)))
    print(f"{'programme':10} {'teskcap cpu s':>14} {'ffmpeg cpu s':>13} {'ratio':>7} {'drain ms':>9} {'bytes':>10}")
    for scene, conv, ff, drain, size in rows:
        print(f"{scene:10} {conv:14.2f} {ff:13.2f} {conv / ff if ff else 0:7.3f} {drain:9d} {size:10d}")
    print("teskcap cpu: the library's threads (capture, conversion, encoding) as teskhost measures them;")
    print("ffmpeg cpu: x11grab + libx264 ultrafast, one thread, scaled to the same length.")
    print("goals: ratio <= 0.333 on typing, <= 1.0 on busy; drain <= 2000 ms")
    return 0


if __name__ == "__main__":
    sys.exit(main())
