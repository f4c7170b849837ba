#!/usr/bin/python3
"""End to end at the edges of the window's size:

- one pixel: a 1x1 player window gives a 2x2 stream (4:2:0 pictures have even sizes), every
  picture white (the counter's right framing stripe covers a window narrower than a stripe);
- larger than the screen (on a virtual screen of its own, as the next one): a 1600x1000 window on
  a 1280x800 screen gives a 1600x1000 stream; the part on the screen shows the player (its title
  bar and its still page as in the first picture), the part beyond it is black in every picture;
- a 3840x2160 screen captured whole (a null window), the player filling it: every picture's time
  code in its pacing window (e2e_test.time_code_window).

Each case: the stream's length follows the stop position (e2e_test.check_length).

Usage: size_test.py BIN_DIR WINE_RUNNER [case...]"""
import os
import sys

import numpy as np

import e2e_test as e2e

BLACK = 8  # the largest byte of a black area after encoding and decoding
TITLE = (32, 48, 96)


def on_screen(screen, bin_dir, *args, **kwargs):
    """e2e_test.convert on a virtual screen of its own (wine-run.sh starts one without a DISPLAY),
    in a Wine prefix of its own: a running Wine keeps the screen size of the display it started on."""
    keys = ("DISPLAY", "TESK_SCREEN", "TESK_WINEPREFIX")
    saved = {k: os.environ.get(k) for k in keys}
    os.environ.pop("DISPLAY", None)
    os.environ["TESK_SCREEN"] = f"{screen[0]}x{screen[1]}x24"
    os.environ["TESK_WINEPREFIX"] = os.path.join(os.path.dirname(os.path.abspath(bin_dir)),
                                                 f"wineprefix-{screen[0]}x{screen[1]}")
    try:
        return e2e.convert(bin_dir, *args, **kwargs)
    finally:
        for k, v in saved.items():
            if v is None:
                os.environ.pop(k, None)
            else:
                os.environ[k] = v


def screen_line_fails(screen):
    line = f"teskhost: screen {screen[0]}x{screen[1]}"
    return [] if line in e2e.convert.log else [f"no line \"{line}\" in the host's log"]


def case_one_pixel(bin_dir, runner, tmp, fps=5, seconds=2):
    frames, stop, percent, failures = e2e.convert(bin_dir, runner, tmp, fps, (1, 1), seconds, "counter", stream_size=(2, 2))
    if frames is None:
        return failures, ""
    failures += e2e.check_length(len(frames), fps, stop, percent, seconds * 1000)
    for k, f in enumerate(frames):
        if int(f.min()) < 255 - BLACK:
            return failures + [f"picture {k}: {f.reshape(-1, 3).tolist()}, not white"], ""
    return failures, f"{len(frames)} pictures of 2x2 for a stop at {stop} ms"


def case_larger_than_screen(bin_dir, runner, tmp, fps=3, seconds=2):
    screen, size = (1280, 800), (1600, 1000)
    frames, stop, percent, failures = on_screen(screen, bin_dir, runner, tmp, fps, size, seconds, "counter")
    if frames is None:
        return failures, ""
    failures += screen_line_fails(screen)
    failures += e2e.check_length(len(frames), fps, stop, percent, seconds * 1000)
    sw, sh = screen
    page = frames[0][:sh, :sw - (e2e.CODE_BITS + 2) * e2e.COUNTER_STRIPE].astype(int)
    for k, f in enumerate(frames):
        beyond = max(int(f[sh:].max()), int(f[:, sw:].max()))
        title = np.abs(f[14, 4].astype(int) - np.array(TITLE)).max()
        moved = np.abs(f[:sh, :page.shape[1]].astype(int) - page).max()
        if beyond > BLACK or title > 24 or moved > BLACK:
            return failures + [f"picture {k}: beyond the screen up to {beyond}, title bar off by {title}, "
                               f"page off by {moved}"], ""
    return failures, f"{len(frames)} pictures of {size[0]}x{size[1]}, black beyond the {sw}x{sh} screen"


def case_screen_4k(bin_dir, runner, tmp, fps=3, seconds=2):
    size = (3840, 2160)
    frames, stop, percent, failures = on_screen(size, bin_dir, runner, tmp, fps, size, seconds, "counter",
                                                ["--capture", "screen"])
    if frames is None:
        return failures, ""
    failures += screen_line_fails(size)
    failures += e2e.check_length(len(frames), fps, stop, percent, seconds * 1000)
    f, lag, lead = e2e.check_time_code(frames, fps, e2e.COUNTER_STRIPE)
    return failures + f, f"{len(frames)} pictures of 3840x2160, worst lag {lag} ms, worst lead {lead} ms"


CASES = {"one_pixel": case_one_pixel, "larger_than_screen": case_larger_than_screen, "screen_4k": case_screen_4k}


if __name__ == "__main__":
    sys.exit(e2e.run_cases(CASES, sys.argv[3:]))
