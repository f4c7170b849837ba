#!/usr/bin/python3
"""End to end with a player window that a user handles while it plays: dragged across the screen,
covered by another window, minimised and restored, made smaller and restored. teskhost plays the
counter at 5 fps under Wine; a thread of its own acts on the window from 1 s to 2 s, so that the
player keeps playing. Every decoded picture is checked:

- the stream keeps the window's size (e2e_test.convert) and its length follows the stop position;
- before the action, and from one capture gap (2 p + 2 I + 50 ms, see e2e_test.time_code_window)
  after the window is back, every picture shows the time code in its pacing window;
- while the window is moved or covered, too: the grab reads the window's own device context, which
  under Wine holds the player's picture wherever the window is and whatever covers it (the screen
  itself shows the cover there, which the host reads back and prints);
- from one capture gap after the minimise until the restore, every picture is black; after the
  resize, every picture is black outside the smaller window and shows the title bar inside it;
- between the action's start and one gap after each change, a picture is either of the two;
- two: two players and two instances in one process, on two windows, writing into two folders at
  the same time: both streams right, each in its own folder alone.

Usage: window_test.py BIN_DIR WINE_RUNNER [case...]"""
import os
import re
import subprocess
import sys
import tempfile

import numpy as np

import e2e_test as e2e

FPS, SIZE, SECONDS, AT, FOR = 5, (320, 240), 4, 1000, 1000
BLACK = 8           # the largest byte of a black picture after encoding and decoding
TITLE = (32, 48, 96)  # the title bar's colour (host/player_canvas_win.cpp)


def is_black(frame):
    return int(frame.max()) <= BLACK


def is_half_size(frame):
    """What a window of half the captured size yields: the player's top-left quarter, black around it."""
    w, h = SIZE[0] // 2, SIZE[1] // 2
    outside = max(int(frame[h:].max()), int(frame[:h, w:].max()))
    title = np.abs(frame[14, 4].astype(int) - np.array(TITLE)).max()
    return outside <= BLACK and title <= 24


def run(bin_dir, runner, tmp, action):
    frames, stop, percent, failures = e2e.convert(bin_dir, runner, tmp, FPS, SIZE, SECONDS, "counter",
                                                  ["--window-action", action, "--action-at", str(AT),
                                                   "--action-for", str(FOR)])
    if frames is None:
        return failures, ""
    log = e2e.convert.log
    failures += e2e.check_length(len(frames), FPS, stop, percent, SECONDS * 1000)
    m = re.search(r"window \w+ from \d+ ms \(done (\d+) ms\) to (\d+) ms", log)
    if not m:
        return failures + ["no action line"], ""
    done, back = map(int, m.groups())
    if action == "move":
        far = re.search(r"went as far as (-?\d+),(-?\d+)", log)
        if not far or far.groups() != ("400", "200"):
            failures.append(f"the window did not move: {far and far.group(0)}")
    if action == "cover":
        seen = re.search(r"the screen shows (\w+) over the player, the cover is (\w+)", log)
        if not seen or seen.group(1) != seen.group(2):
            failures.append(f"the cover is not on the screen: {seen and seen.group(0)}")
    after = {"minimise": is_black, "resize": is_half_size}.get(action)

    p, i = 1000 // FPS, e2e.capture_interval(FPS)
    gap = 2 * p + 2 * i + 50
    previous, counts = None, {"content": 0, "changed": 0}
    for k in range(len(frames)):
        end = (k + 1) * p
        c = e2e.picture_time_code(frames[k], e2e.COUNTER_STRIPE)
        low, high = e2e.time_code_window(k, FPS)
        content = not isinstance(c, list) and low < c <= high and (previous is None or c >= previous)
        changed = after is not None and after(frames[k])
        if after is None or end < AT or end >= back + gap:
            allowed = content
        elif done + gap <= end < back:
            allowed = changed
        else:
            allowed = content or changed
        if not allowed:
            return failures + [f"picture {k} (slot {k * p} ms, action {AT} to {back} ms): shows {c} "
                               f"(window ({low}, {high}]), not the {'window changed' if changed else 'player'}"], ""
        counts["content" if content else "changed"] += 1
        if content:
            previous = c
    return failures, f"{len(frames)} pictures, {counts['changed']} of the changed window; action done {done} ms, back {back} ms"


def case_two(bin_dir, runner, tmp):
    """Two players in one process, both windows at the origin (the second, of three quarters the
    size, on top), each with its own instance writing into its own folder at the same time."""
    with tempfile.TemporaryDirectory() as tmp2:
        out2 = os.path.join(tmp2, "out.264")
        wout2 = subprocess.run(["winepath", "-w", out2], capture_output=True, text=True).stdout.strip()
        frames, stop, percent, failures = e2e.convert(bin_dir, runner, tmp, FPS, SIZE, SECONDS, "counter",
                                                      ["--twin-out", wout2])
        if frames is None:
            return failures, ""
        twin = re.search(r"twin: error code (-?\d+), (-?\d+)%", e2e.convert.log)
        left = sorted(os.listdir(tmp2))
        if not twin or twin.group(1) != "0" or left != ["out.264"]:
            return failures + [f"second instance: {twin and twin.group(0)}, files {left}"], ""
        size2 = (SIZE[0] * 3 // 4, SIZE[1] * 3 // 4)
        frames2, f = e2e.decode(out2, size2)
        if frames2 is None:
            return failures + f, ""
        summary = []
        for name, pictures, size, pct in (("first", frames, SIZE, percent), ("second", frames2, size2, int(twin.group(2)))):
            failures += [f"{name}: {x}" for x in e2e.check_length(len(pictures), FPS, stop, pct, SECONDS * 1000)]
            f, lag, lead = e2e.check_time_code(pictures, FPS, e2e.COUNTER_STRIPE)
            failures += [f"{name}: {x}" for x in f]
            summary.append(f"{name} {len(pictures)} pictures of {size[0]}x{size[1]}, worst lag {lag} ms, lead {lead} ms")
        return failures, "; ".join(summary)


CASES = {name: (lambda name: lambda *a: run(*a, name))(name) for name in ("move", "cover", "minimise", "resize")}
CASES["two"] = case_two


if __name__ == "__main__":
    sys.exit(e2e.run_cases(CASES, sys.argv[3:]))
