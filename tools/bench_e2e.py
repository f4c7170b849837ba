#!/usr/bin/python3
"""./dev bench e2e: the CPU cost of a whole conversion against ffmpeg's x11grab + libx264
ultrafast (one thread) recording the same display at the same time, on scenes a player shows every
day, at 1920x1080 and 5 fps for E2E_SECONDS (30) seconds each:

  quiet   a still page, the seek bar's clock label moving once a second, a blinking cursor
  typing  the same page with text typed at a person's pace
  video   the page with a picture a quarter of the window wide, 25 pictures per second
  busy    a picture over the whole window, changing at every capture step (the worst case)

Each scene plays twice with ffmpeg recording: once with capture, once without, so that the
player's rendering loop can be compared. Prints per scene the library's CPU against ffmpeg's, how
long after StopScreenCapture the conversion was done, the player ticks rendered with and without
capture, and where the library's time went: each stage's time per second of recording from the
trace line the instance writes when it is deleted (read through ZYLTRACE_FILE), and the rest of
the library's CPU (waits, allocation, regions, Wine's own work). Asserts nothing."""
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
SCENES = (("quiet", "page", 0.333), ("typing", "editor", 0.333), ("video", "video", 1.0), ("busy", "wall", 1.5))
chosen = os.environ.get("E2E_SCENES", "").split()  # e.g. E2E_SCENES="quiet video"; default all
STAGES = ("probes", "grabs", "diff", "writes", "reads", "copy", "mask", "encode")
THREADS = ("capture", "convert")
FFMPEG_SECONDS = seconds - 4


def wait_cpu(proc):
    """Waits for a child and returns its own CPU seconds (user + system)."""
    _, status, ru = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    return ru.ru_utime + ru.ru_stime


def play(programme, capture, tmp):
    """Plays a programme with ffmpeg recording the display; returns (host log, ffmpeg cpu s, trace)."""
    out = os.path.join(tmp, "out.264")
    trace = os.path.join(tmp, "trace.log")
    wpath = lambda p: subprocess.run(["winepath", "-w", p], capture_output=True, text=True).stdout.strip()
    env = dict(os.environ, ZYLTRACE_FILE=wpath(trace))
    log = open(os.path.join(tmp, "host.log"), "w+")
    h = subprocess.Popen([runner, host, "--seconds", str(seconds), "--fps", "5", "--size", "1920x1080",
                          "--scene", programme, "--out", wpath(out), "--capture", "window" if capture else "off"],
                         stdout=log, stderr=subprocess.STDOUT, env=env)
    # Playback starts when the player has painted its clips: with capture, when the spool file
    # appears; without, after the time that took with capture.
    begun = time.monotonic()
    if capture:
        while not os.path.exists(os.path.join(tmp, "output1.rgb")) and h.poll() is None and time.monotonic() - begun < 30:
            time.sleep(0.05)
        play.startup = time.monotonic() - begun
    else:
        time.sleep(getattr(play, "startup", 2.0))
    time.sleep(2)  # well into the programme
    f = subprocess.Popen(["ffmpeg", "-v", "error", "-y", "-f", "x11grab", "-framerate", "5",
                          "-video_size", "1920x1080", "-i", f"{os.environ['DISPLAY']}+0,0", "-t", str(FFMPEG_SECONDS),
                          "-c:v", "libx264", "-preset", "ultrafast", "-threads", "1", os.path.join(tmp, "ref.mp4")],
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    ffmpeg_cpu = wait_cpu(f) * seconds / FFMPEG_SECONDS  # scaled to the same length
    wait_cpu(h)
    log.seek(0)
    text = log.read()
    stages = None
    if os.path.exists(trace):
        m = re.search(r"stage times in us: " + ", ".join(f"{s}=(-?\\d+)" for s in STAGES) +
                      "; thread cpu in us: " + ", ".join(f"{t}=(-?\\d+)" for t in THREADS),
                      open(trace, encoding="utf-8", errors="replace").read())
        if m:
            stages = [int(v) / 1e6 for v in m.groups()]
    return text, ffmpeg_cpu, stages


def main():
    rows = []
    for scene, programme, goal in SCENES:
        if chosen and scene not in chosen:
            continue
        with tempfile.TemporaryDirectory() as tmp:
            text, ffmpeg_cpu, stages = play(programme, True, tmp)
        with tempfile.TemporaryDirectory() as tmp:
            idle_text, _, _ = play(programme, False, tmp)
        m = re.search(r"cpu ([0-9.]+) s \(conversion ([0-9.]+) s, player ([0-9.]+) s\), drained (\d+) ms", text)
        ticks = re.search(r"rendered (\d+) of (\d+) player ticks", text)
        idle_ticks = re.search(r"rendered (\d+) of (\d+) player ticks", idle_text)
        if not (m and ticks and idle_ticks):
            print(f"{scene}: teskhost did not report: {text[-400:]} {idle_text[-200:]}")
            continue
        rows.append((scene, goal, float(m.group(2)), ffmpeg_cpu, int(m.group(4)), int(ticks.group(1)),
                     int(idle_ticks.group(1)), stages))

    print(f"{'scene':8} {'teskcap cpu s':>13} {'ffmpeg cpu s':>12} {'ratio':>6} {'goal':>6} {'done ms':>8} "
          f"{'ticks on':>9} {'ticks off':>9} {'lost %':>7}")
    for scene, goal, conv, ff, done, on, off, _ in rows:
        lost = 100.0 * (off - on) / off if off else 0
        print(f"{scene:8} {conv:13.2f} {ff:12.2f} {conv / ff if ff else 0:6.3f} {goal:6.3f} {done:8d} "
              f"{on:9d} {off:9d} {lost:7.1f}")
    print("teskcap cpu: the library's threads (capture, conversion, encoding) as teskhost measures them;")
    print("ffmpeg cpu: x11grab + libx264 ultrafast, one thread, scaled to the same length;")
    print("done: after StopScreenCapture (goal <= 2000 ms); ticks: player ticks (40 ms) that got their")
    print("picture with and without capture, ffmpeg recording in both (goal: lost <= 5 %).")
    print()
    print("where the time goes, ms per second of recording. Stages are timed on the performance counter on")
    print("their own thread: a stage that waits (a grab waits for the display) counts its wait too. Capture")
    print("thread: probes, grabs, diff, writes, then its CPU and what its CPU has beyond those stages (wait <")
    print("0 when the stages waited more than the rest took). Converter: reads, copy, mask, encode, its CPU")
    print("and its rest. other: the library's CPU outside both threads (Wine's own threads, the stop's grab).")
    cols = ("probes", "grabs", "diff", "writes", "cap cpu", "cap rest", "reads", "copy", "mask", "encode",
            "cnv cpu", "cnv rest", "other", "total")
    print(f"{'scene':8} " + " ".join(f"{c:>8}" for c in cols))
    for scene, _, conv, _, _, _, _, stages in rows:
        if not stages:
            print(f"{scene:8} (no stage trace)")
            continue
        probes, grabs, diff, writes, reads, copy, mask, encode, cap, cnv = stages
        values = (probes, grabs, diff, writes, cap, cap - (probes + grabs + diff + writes), reads, copy, mask, encode,
                  cnv, cnv - (reads + copy + mask + encode), conv - cap - cnv, conv)
        print(f"{scene:8} " + " ".join(f"{1000 * v / seconds:8.1f}" for v in values))
    return 0


if __name__ == "__main__":
    sys.exit(main())
