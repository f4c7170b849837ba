#!/usr/bin/python3
"""The change list and text plane of a recorded sequence, as the generator writes them for its own.

  changes.py --size WxH --fps N SRC.bgr PREFIX

PREFIX.rects: one line per frame, the rectangles the encoding stage would pass: the whole picture at
frame 0 and at every fps-th frame (the capture's whole-window grab each second); in between, one
rectangle per band of changed rows (rows less than 16 apart joined), as wide as the changed pixels in
it; an empty line when nothing changed.
PREFIX.text: an empty text plane (a recording has no known text boxes), so that the text metrics of
the bench read n/a.
"""
import argparse

import numpy as np

GAP = 16  # changed rows closer than a macroblock height form one band


def bands(changed):
    rows = np.flatnonzero(changed.any(axis=1))
    out = []
    start = prev = None
    for r in rows:
        if start is None:
            start = prev = r
        elif r - prev >= GAP:
            out.append((start, prev + 1))
            start = r
        prev = r
    if start is not None:
        out.append((start, prev + 1))
    rects = []
    for top, bottom in out:
        cols = np.flatnonzero(changed[top:bottom].any(axis=0))
        rects.append(f"{cols[0]},{top},{cols[-1] + 1},{bottom}")
    return rects


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--size", required=True)
    ap.add_argument("--fps", type=int, required=True)
    ap.add_argument("src")
    ap.add_argument("prefix")
    a = ap.parse_args()
    w, h = (int(v) for v in a.size.lower().split("x"))
    frame_bytes = w * h * 3
    empty = bytes((w * h + 7) // 8)
    prev = None
    n = 0
    with open(a.src, "rb") as src, open(a.prefix + ".rects", "w") as rects, open(a.prefix + ".text", "wb") as text:
        while True:
            d = src.read(frame_bytes)
            if len(d) < frame_bytes:
                break
            cur = np.frombuffer(d, np.uint8).reshape(h, w, 3)
            if n % a.fps == 0:
                line = [f"0,0,{w},{h}"]
            else:
                line = bands((cur != prev).any(axis=2))
            rects.write(" ".join(line) + "\n")
            text.write(empty)
            prev = cur
            n += 1


if __name__ == "__main__":
    main()
