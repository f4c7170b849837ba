#!/usr/bin/python3
"""End to end: teskhost.exe plays a synthetic recording under Wine, teskcap.dll converts it, and
ffmpeg (a decoder nobody here wrote) decodes the output. Every decoded picture is checked, and the
first bad one fails the run:

- time code (a counter at 3, 5, 8 and 25 fps and at 1920x1080 and 8 fps, the mixed programme at
  5 fps): the burned-in code read in nine horizontal bands agrees in all of them (no torn or
  stale part, the counter's wide stripes showing a stale column as a wrong value), never goes
  back from one picture to the next, and lies in the window the pacing allows around its slot;
  the stream is as long as the recording;
- clock (a still page whose only change is a label four rows high): the label is never more than a
  second and a frame period behind, although no probe may reach its rows for seconds;
- scroll (paragraphs of numbered lines with blank rows between them, scrolled 1 to 5 lines at a
  time): every line found in a picture belongs to one page position the player showed;
- still (nothing changes after the first second): the stream runs up to the stop.

Its helpers (convert, decode, check_length, time_code_window, check_time_code, run_cases) serve the
player, window and size tests as well.

Usage: e2e_test.py BIN_DIR WINE_RUNNER [case...]   (cases: see CASES)"""
import os
import re
import subprocess
import sys
import tempfile

import numpy as np

CODE_BITS, STRIPE, COUNTER_STRIPE = 14, 6, 16  # host/scene.h: kTimeCodeBits, kTimeCodeStripe, kCounterStripe
TITLE_BAR, SEEK_BAR = 28, 36          # host/player_canvas_win.cpp
CLOCK_ROWS = 4                        # kClockRows; label top at height * 5 / 8
LINE_PITCH, LINE_HEIGHT, PARAGRAPH = 20, 10, 4  # kPageLinePitch, kPageLineHeight, kPageParagraph
CODE_X, PAGE_BITS, PAGE_STRIPE = 8, 10, 6       # kPageCodeX, kPageCodeBits, kPageCodeStripe
PLAYER_TICK = 40                      # teskhost renders and reports its position every 40 ms
SLACK = 50                            # see check_length and time_code_window


def capture_interval(fps):
    return {3: 200, 5: 150, 8: 60}.get(fps, 150)


def read_time_code(frame, y, stripe=STRIPE):
    """The time code stripes at the right edge, in tenths of a second; None without its frame."""
    x0 = frame.shape[1] - (CODE_BITS + 2) * stripe
    def luma(i):
        return int(frame[y, x0 + i * stripe + stripe // 2].mean())
    if luma(0) < 160 or luma(CODE_BITS + 1) < 160:
        return None
    v = 0
    for i in range(CODE_BITS):
        v = (v << 1) | (1 if luma(i + 1) >= 128 else 0)
    return v


def page_line_top(i):
    return 8 + i * LINE_PITCH + i // PARAGRAPH * LINE_PITCH


def page_scroll(ms):
    cycle, at = divmod(ms, 2500)
    return (cycle * 15 + sum(j + 1 for j in range(5) if j * 300 <= at)) * LINE_PITCH


def convert(bin_dir, runner, tmp, fps, size, seconds, scene, extra=(), stream_size=None):
    """Runs teskhost (extra: more of its options); returns (decoded pictures, stop position in ms,
    final percentage, failures). The stream must have stream_size (the window's size unless given).
    The log is in convert.log."""
    w, h = size
    out = os.path.join(tmp, "out.264")
    wout = subprocess.run(["winepath", "-w", out], capture_output=True, text=True).stdout.strip()
    proc = subprocess.run([runner, os.path.join(bin_dir, "teskhost.exe"), "--seconds", str(seconds), "--fps",
                           str(fps), "--size", f"{w}x{h}", "--scene", scene, "--out", wout, *extra],
                          capture_output=True, text=True, timeout=300)
    log = convert.log = proc.stdout + proc.stderr
    if proc.returncode != 0:
        return None, 0, 0, [f"teskhost exit code {proc.returncode}: {log[-400:]}"]
    failures = []
    left = sorted(os.listdir(tmp))
    if left != ["out.264"]:
        failures.append(f"files left beside the output: {left}")
    stop = int(re.search(r"stopped at (\d+) ms", log).group(1))
    percents = [int(p) for p in re.findall(r"(\d+)%", log)]
    frames, f = decode(out, stream_size or size)
    return frames, stop, percents[-1] if percents else -1, failures + f


def decode(out, size):
    """The pictures of an H.264 file decoded by ffmpeg, which must have this size; (None, failures)
    when it cannot."""
    dec = subprocess.run(["ffmpeg", "-v", "error", "-xerror", "-i", out, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                         capture_output=True)
    if dec.returncode != 0 or dec.stderr:
        return None, [f"ffmpeg: {dec.stderr.decode()[-400:]}"]
    probe = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height",
                            "-of", "csv=p=0", out], capture_output=True, text=True).stdout.strip()
    w, h = size
    if probe != f"{w},{h}":
        return None, [f"stream size {probe}, not {w}x{h}"]
    return np.frombuffer(dec.stdout, np.uint8).reshape(-1, h, w, 3), []


def check_length(n, fps, stop, percent, total):
    """The stream ends at the stop position or at the total, whichever the player reached first:
    picture k stands for [k p, (k + 1) p), so it holds ceil(end / p) pictures, and the final
    percentage is end over the total. The play clock runs on from the player's last report, which
    it makes after rendering: at the stop it may trail the player's own position by a render
    (SLACK)."""
    period = 1000 // fps
    end = min(stop, total)
    failures = []
    if not end - SLACK <= n * period < end + period:
        failures.append(f"{n} pictures ({n * period} ms) for an end at {end} ms (stop {stop} ms)")
    if percent < (end - SLACK) * 100 // total:
        failures.append(f"final percentage {percent} for an end at {end} ms of {total}")
    return failures


# Window of the time code C (ms) that picture k may show, from the pacing rules, for period p and
# capture interval I:
# - A record taken at time t is pushed at index max(count, t // p): a count one ahead of t // p + 1
#   drops it, and the slots before t repeat the frame pushed before it. Its first picture k thus
#   has (k - 1) p <= t < (k + 1) p; the pictures after it repeat it until the next record taken.
# - Capture steps are at least I and at most 2 I plus a step (up to 50 ms) apart. Every step of
#   this scene sees the code change; a record dropped by the writer or the converter lies in a slot
#   already filled, so the next record taken comes at most 2 p + 2 I + 50 ms after the previous.
#   A repeated picture therefore shows a record at most that much older than its slot's end.
# - The grab shows what the player rendered for a position up to one player tick before the step's
#   play time, and the code counts whole tenths of a second: C lies in (t - 140 - SLACK, t + SLACK],
#   SLACK covering the player rendering before it reports and the grab following the clock reading.
# - The first record comes one interval (up to 2 I + 50 ms) after the start; its pictures may show
#   it ahead of their slots.
# - holes: stretches (a, b) of play time in which the player's own time line takes no record (a
#   seek forward jumps over it, or the steps are declined until the clock passes the last one):
#   a slot that ends from a to 2 p + 2 I + 50 ms past b may show the last record before a.
def time_code_window(k, fps, holes=()):
    p, i = 1000 // fps, capture_interval(fps)
    gap, end = 2 * p + 2 * i + 50, (k + 1) * p
    oldest = min([end] + [a for a, b in holes if a <= end < b + gap])
    low = oldest - gap - 100 - PLAYER_TICK - SLACK
    high = min([end] + [a for a, b in holes if a <= end < b]) + SLACK
    if k * p <= 2 * i + 50:
        high = max(high, 2 * i + 50 + SLACK)
    return low, high


def picture_time_code(frame, stripe):
    """The time code in ms that all nine bands of a picture agree on; else the list of codes read."""
    rows = [int(y) for y in np.linspace(4, frame.shape[0] - 5, 9)]
    codes = [read_time_code(frame, y, stripe) for y in rows]
    return codes[0] * 100 if None not in codes and len(set(codes)) == 1 else codes


def check_time_code(frames, fps, stripe, holes=()):
    failures, worst_lag, worst_lead, previous = [], 0, 0, None
    for k in range(frames.shape[0]):
        c = picture_time_code(frames[k], stripe)
        if isinstance(c, list):
            return [f"picture {k}: bands show different times: {c}"], 0, 0
        if previous is not None and c < previous:
            return [f"picture {k}: {c} ms after {previous} ms"], 0, 0
        low, high = time_code_window(k, fps, holes)
        if not low < c <= high:
            return [f"picture {k} (slot {k * (1000 // fps)} ms): shows {c} ms, outside ({low}, {high}]"], 0, 0
        worst_lag = max(worst_lag, k * (1000 // fps) - c)
        worst_lead = max(worst_lead, c - k * (1000 // fps))
        previous = c
    return failures, worst_lag, worst_lead


def case_time_code(bin_dir, runner, tmp, fps, size=(320, 240), seconds=4, scene="counter"):
    """The counter: a still page and the time code in wide stripes, so that the columns that change
    at one step lie far from those of the next. The mixed programme: the same checks on a page
    whose content changes too."""
    frames, stop, percent, failures = convert(bin_dir, runner, tmp, fps, size, seconds, scene)
    if frames is None:
        return failures, ""
    failures += check_length(len(frames), fps, stop, percent, seconds * 1000)
    title = frames[0][14, 4].astype(int)  # inside the title bar, left of its text
    if np.abs(title - np.array([32, 48, 96])).max() > 24:
        failures.append(f"first picture does not show the title bar: {title}")
    f, lag, lead = check_time_code(frames, fps, COUNTER_STRIPE if scene == "counter" else STRIPE)
    return failures + f, f"{len(frames)} pictures, stop {stop} ms, worst lag {lag} ms, worst lead {lead} ms"


def case_clock(bin_dir, runner, tmp, fps=5, size=(640, 480), seconds=8):
    """The label's four rows are probed once each in a sweep of height / 5 steps (14 s here); the
    key-frame step grabs the whole window once a second. A picture k shows a record taken at most
    2 p + 2 I + 50 ms before its slot ends (see time_code_window; here records come at least with
    every key frame, at most 1000 + 2 I + 50 ms apart), whose label was grabbed at its own key-frame
    step or later, at most 1000 + 2 I + 50 ms before the record: the lag behind the slot is at most
    one second and one frame period, plus the key-frame step's lateness (up to 2 I + 50 ms) and the
    140 ms + SLACK of reading the code (see time_code_window)."""
    frames, stop, percent, failures = convert(bin_dir, runner, tmp, fps, size, seconds, "clock")
    if frames is None:
        return failures, ""
    failures += check_length(len(frames), fps, stop, percent, seconds * 1000)
    p, i = 1000 // fps, capture_interval(fps)
    limit = 1000 + p + 2 * i + 50 + 100 + PLAYER_TICK + SLACK
    y = size[1] * 5 // 8 + CLOCK_ROWS // 2
    worst, previous = 0, None
    for k in range(len(frames)):
        c = read_time_code(frames[k], y)
        if c is None:
            return failures + [f"picture {k}: no label"], ""
        c *= 100
        if previous is not None and c < previous:
            return failures + [f"picture {k}: label {c} ms after {previous} ms"], ""
        if k * p - c > limit:
            return failures + [f"picture {k} (slot {k * p} ms): label {c} ms, more than {limit} ms behind"], ""
        worst, previous = max(worst, k * p - c), c
    return failures, f"{len(frames)} pictures, worst label lag {worst} ms (limit {limit})"


def case_scroll(bin_dir, runner, tmp, fps=5, size=(320, 240), seconds=6):
    """Every whole line inside the page area, read from its number cells, must sit where one and the
    same page position puts it, and that position must be one the player showed."""
    frames, stop, percent, failures = convert(bin_dir, runner, tmp, fps, size, seconds, "scroll")
    if frames is None:
        return failures, ""
    failures += check_length(len(frames), fps, stop, percent, seconds * 1000)
    shown = {page_scroll(ms) for ms in range(0, stop + 1000)}
    top, bottom = TITLE_BAR, size[1] - SEEK_BAR
    for k, f in enumerate(frames):
        marker = f[top:bottom, CODE_X + PAGE_STRIPE // 2].mean(axis=1) < 64
        runs, y = [], 0
        while y < len(marker):
            if not marker[y]:
                y += 1
                continue
            start = y
            while y < len(marker) and marker[y]:
                y += 1
            runs.append((start, y))
        offsets = set()
        for start, end in runs:
            if start == 0 or end == len(marker):
                continue  # cut by the page area's edge
            if end - start != LINE_HEIGHT:
                return failures + [f"picture {k}: a line {end - start} rows high at row {top + start}"], ""
            mid = f[top + (start + end) // 2]
            index = 0
            for b in range(PAGE_BITS):
                x = CODE_X + (b + 1) * PAGE_STRIPE + PAGE_STRIPE // 2
                index = (index << 1) | (1 if mid[x].mean() < 128 else 0)
            offsets.add(page_line_top(index) - start)
        if len(offsets) != 1 or not offsets <= shown:
            return failures + [f"picture {k}: lines from page positions {sorted(offsets)}"], ""
    return failures, f"{len(frames)} pictures, every line at one page position"


def case_still(bin_dir, runner, tmp, fps=5, size=(320, 240), seconds=3):
    frames, stop, percent, failures = convert(bin_dir, runner, tmp, fps, size, seconds, "still")
    if frames is None:
        return failures, ""
    failures += check_length(len(frames), fps, stop, percent, seconds * 1000)
    last = read_time_code(frames[-1], size[1] // 2)
    if last != 10:
        failures.append(f"last picture shows {last} tenths, not the still second")
    return failures, f"{len(frames)} pictures for a stop at {stop} ms, final {percent}%"


CASES = {
    "fps3": lambda *a: case_time_code(*a, 3),
    "fps5": lambda *a: case_time_code(*a, 5),
    "fps8": lambda *a: case_time_code(*a, 8),
    "fps25": lambda *a: case_time_code(*a, 25),
    "mixed5": lambda *a: case_time_code(*a, 5, scene="mixed"),
    "1080p8": lambda *a: case_time_code(*a, 8, (1920, 1080), 3),
    "clock": case_clock,
    "scroll": case_scroll,
    "still": case_still,
}


def run_cases(cases, names):
    """Runs the named cases (all when none), each in a temporary folder of its own, and prints a
    line for each; returns the exit code."""
    bin_dir, runner = sys.argv[1], sys.argv[2]
    failures = []
    for name in names or list(cases):
        with tempfile.TemporaryDirectory() as tmp:
            f, summary = cases[name](bin_dir, runner, tmp)
        print(f"{name}: {summary}" if not f else f"{name}: FAILED")
        failures += [f"{name}: {x}" for x in f]
    for f in failures:
        print("FAIL", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(run_cases(CASES, sys.argv[3:]))
