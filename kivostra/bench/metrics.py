#!/usr/bin/python3
"""Picture metrics of the encoder bench.

  metrics.py psnr --size WxH --frames N --src SRC.bgr --text SRC.text [--yref REF.yuv --yuv DEC.yuv] < DEC.rgb
      RGB PSNR of the decoded rgb24 frames on stdin against the source (whole picture, text boxes,
      worst frame); with --yref/--yuv also the luma PSNR of the text boxes of the decoded yuv420p
      against the reference yuv420p. Prints one JSON object (with each frame's RGB PSNR).
  metrics.py convert --size WxH SRC.bgr OUT.yuv
      The encoder's own BGR to YCbCr 4:2:0 conversion (BT.709 limited range, 16 fraction bits,
      chroma from each 2x2 group's sums), written as yuv420p: the reference for its ceiling.
"""
import argparse
import json
import math
import sys

import numpy as np


def size_of(text):
    w, h = (int(v) for v in text.lower().split("x"))
    return w, h


def psnr(sq_sum, count):
    if count == 0:
        return None
    mse = sq_sum / count
    return 100.0 if mse == 0 else 10.0 * math.log10(255.0 * 255.0 / mse)


def read_exact(f, n):
    data = f.read(n)
    return data if len(data) == n else None


def cmd_psnr(a):
    w, h = size_of(a.size)
    rgb_bytes, yuv_bytes, mask_bytes = w * h * 3, w * h * 3 // 2, (w * h + 7) // 8
    src = open(a.src, "rb")
    text = open(a.text, "rb")
    yref = open(a.yref, "rb") if a.yref else None
    ydec = open(a.yuv, "rb") if a.yuv else None
    dec = sys.stdin.buffer
    total = tsum = ysum = 0.0
    tcount = 0
    worst = None
    per_frame = []
    frames = 0
    for _ in range(a.frames):
        d = read_exact(dec, rgb_bytes)
        if d is None:
            break
        s = np.frombuffer(read_exact(src, rgb_bytes), np.uint8).reshape(h, w, 3)[:, :, ::-1]
        d = np.frombuffer(d, np.uint8).reshape(h, w, 3)
        mask = np.unpackbits(np.frombuffer(read_exact(text, mask_bytes), np.uint8))[: w * h].reshape(h, w).astype(bool)
        err = (s.astype(np.int32) - d.astype(np.int32)) ** 2
        fsum = float(err.sum())
        total += fsum
        fp = psnr(fsum, err.size)
        worst = fp if worst is None else min(worst, fp)
        per_frame.append(round(fp, 3))
        tsum += float(err[mask].sum())
        tcount += int(mask.sum()) * 3
        if yref:
            yr = np.frombuffer(read_exact(yref, yuv_bytes)[: w * h], np.uint8).reshape(h, w)
            yd = np.frombuffer(read_exact(ydec, yuv_bytes)[: w * h], np.uint8).reshape(h, w)
            ysum += float(((yr.astype(np.int32) - yd.astype(np.int32))[mask] ** 2).sum())
        frames += 1
    extra = dec.read(1)
    out = {
        "frames": frames,
        "complete": frames == a.frames and not extra,
        "psnr": psnr(total, frames * rgb_bytes),
        "text_psnr": psnr(tsum, tcount),
        "y_text_psnr": psnr(ysum, tcount // 3) if yref else None,
        "worst": worst,
        "frame_psnr": per_frame,
    }
    print(json.dumps(out))


def cmd_convert(a):
    w, h = size_of(a.size)
    if w % 2 or h % 2:
        sys.exit("convert: even sizes only")
    src = open(a.src, "rb")
    out = open(a.out, "wb")
    while True:
        d = read_exact(src, w * h * 3)
        if d is None:
            break
        p = np.frombuffer(d, np.uint8).reshape(h, w, 3).astype(np.int64)
        b, g, r = p[:, :, 0], p[:, :, 1], p[:, :, 2]
        y = (11966 * r + 40254 * g + 4064 * b + (16 << 16) + (1 << 15)) >> 16

        def sum4(c):
            return c[0::2, 0::2] + c[0::2, 1::2] + c[1::2, 0::2] + c[1::2, 1::2]

        sb, sg, sr = sum4(b), sum4(g), sum4(r)
        cb = (-6596 * sr - 22188 * sg + 28784 * sb + (128 << 18) + (1 << 17)) >> 18
        cr = (28784 * sr - 26145 * sg - 2639 * sb + (128 << 18) + (1 << 17)) >> 18
        for plane in (y, cb, cr):
            out.write(np.clip(plane, 0, 255).astype(np.uint8).tobytes())


def main():
    ap = argparse.ArgumentParser()
    sub = ap.add_subparsers(dest="cmd", required=True)
    p = sub.add_parser("psnr")
    p.add_argument("--size", required=True)
    p.add_argument("--frames", type=int, required=True)
    p.add_argument("--src", required=True)
    p.add_argument("--text", required=True)
    p.add_argument("--yref")
    p.add_argument("--yuv")
    c = sub.add_parser("convert")
    c.add_argument("--size", required=True)
    c.add_argument("src")
    c.add_argument("out")
    a = ap.parse_args()
    cmd_psnr(a) if a.cmd == "psnr" else cmd_convert(a)


if __name__ == "__main__":
    main()
