#!/usr/bin/python3
"""Prints the encoder bench's tables from the result files of one run.

  report.py RESULTS_DIR --fps N

RESULTS_DIR holds SEQ.seq.json (one per sequence: its corpus, size, frames, BD rates, ceilings,
ffmpeg's reading cost) and SEQ.ENCODER.RATE.json (one per encode: bytes, CPU seconds, peak memory,
metrics). Each corpus (generated, recorded) gets its own tables and summary.
"""
import argparse
import glob
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bdrate  # noqa: E402

ENCODERS = ["kivostra", "kivostra-norects", "x264-ultrafast", "x264-veryfast", "x264-medium", "x264-medium-still",
            "x264-ultrafast-crf", "x264-veryfast-crf"]
STATIC_SCENES = ("desktop", "slides", "images")
SCENES = ["typing", "scroll", "drag", "slides", "video", "desktop", "split",
          "editor", "browser", "terminal", "images", "pagephoto"]
CORPORA = ["generated", "recorded"]
# A rate-controlled point may spend less than SPEND_LOW of its target only when its pictures are at
# their ceiling: within CEILING_DB of the ceiling of the encoder's own conversion, or above HIGH_DB.
SPEND_LOW, SPEND_HIGH, CEILING_DB, HIGH_DB = 0.7, 1.1, 0.3, 50.0
NOMINAL = 4000  # kbit/s: the rate the encoding stage asks for
# Summary columns: kivostra's rate and PSNR at the nominal target, its distance to its ceiling, the luma PSNR
# of its text areas (against its own conversion's luma), its PSNR minus x264's at the same rate, the CPU
# ratio at the nominal target, BD-rates.
COLUMNS = [("sequence", 14), ("kbit/s", 8), ("kv dB", 6), ("to ceil", 7), ("Ytext", 6), ("-uf dB", 7), ("-vf dB", 7),
           ("-uf crf", 7), ("-vf crf", 7), ("CPU kv/uf", 9), ("BD vs vf", 8), ("vs med", 8), ("vs med-st", 9)]


def fmt(v, spec="6.2f", none="n/a"):
    return none.rjust(len(format(0.0, spec))) if v is None else format(v, spec)


def pct(v):
    return "n/a" if v is None else f"{v:+.1f}%"


def load(path):
    seqs, runs = {}, {}
    for f in sorted(glob.glob(os.path.join(path, "*.seq.json"))):
        s = json.load(open(f))
        quiet = f[: -len(".seq.json")] + ".quiet.json"
        s["quiet"] = json.load(open(quiet)) if os.path.exists(quiet) else {}
        seqs[s["seq"]] = s
    for f in glob.glob(os.path.join(path, "*.json")):
        if f.endswith(".seq.json") or f.endswith(".quiet.json"):
            continue
        r = json.load(open(f))
        runs.setdefault(r["seq"], {}).setdefault(r["encoder"], []).append(r)
    for by_enc in runs.values():
        for lst in by_enc.values():
            lst.sort(key=lambda r: r["target"])
    return seqs, runs


def ok(r):
    return "failed" not in r


def enrich(seq, r, fps):
    """Adds kbit/s and CPU ms per frame, net of the cost of reading the input file (x264: ffmpeg
    reading its yuv420p; kivostra: cat reading its BGR)."""
    if not ok(r):
        return r
    frames = seq["frames"]
    r["kbps"] = r["bytes"] * 8.0 * fps / frames / 1000.0
    r["net_cpu"] = max(0.0, r["cpu"] - (seq["read_cpu"] if r["encoder"].startswith("x264") else seq["read_bgr_cpu"]))
    r["ms"] = r["net_cpu"] * 1000.0 / frames
    return r


def curve(lst, targets=None):
    """(kbit/s, RGB PSNR) of the completely decoded runs, optionally only those at the given targets."""
    return [(r["kbps"], r["m"]["psnr"]) for r in lst
            if ok(r) and r["m"]["complete"] and (targets is None or r["target"] in targets)]


def at_nominal(lst):
    for r in lst:
        if r["target"] == NOMINAL and ok(r):
            return r
    return None


def sequence_table(seq, runs, fps):
    c_ff, c_kv = seq["ceiling_ffmpeg"], seq["ceiling_ours"]
    print(f"\n== {seq['seq']} ({seq['corpus']} corpus): {seq['width']}x{seq['height']}, {seq['frames']} frames at {fps} fps; "
          f"BD rates {'/'.join(str(v) for v in seq['bd_rates'])} kbit/s")
    print(f"   4:2:0 round trip ceiling, RGB PSNR (text areas): ffmpeg conversion {fmt(c_ff['psnr'])} "
          f"({fmt(c_ff['text_psnr'])}) dB, kivostra conversion {fmt(c_kv['psnr'])} ({fmt(c_kv['text_psnr'])}) dB")
    kn = at_nominal(runs.get("kivostra", []))
    if kn:
        print(f"   kivostra-encode at {NOMINAL} kbit/s says: {kn['summary'] or '(no summary line)'}; "
              f"stream colour description (range,space,transfer,primaries): {kn.get('vui') or 'none'}")
    print("   encoder            target   kbit/s  spent  ms/frame   RGB dB  text dB Ytext dB  worst dB  peak MB  note")
    for enc in ENCODERS:
        for r in runs.get(enc, []):
            target = f"crf{r['target']}" if enc.endswith("-crf") else str(r["target"])
            if not ok(r):
                print(f"   {enc:18s} {target:>6s}  FAILED: {r['failed']}")
                continue
            m = r["m"]
            notes = []
            if not m["complete"]:
                notes.append(f"decoded {m['frames']} of {seq['frames']} frames")
            if r["decode_warnings"]:
                notes.append(f"{r['decode_warnings']} decoder messages")
            if r["recon"] == "differs":
                notes.append("RECON DIFFERS FROM DECODE")
            if r.get("repeat") == "differs":
                notes.append("SECOND RUN GAVE OTHER BYTES")
            spent = "" if enc.endswith("-crf") else f"{r['kbps'] / r['target']:.2f}"
            if enc == "kivostra":
                verdict = spend_verdict(seq, r)
                if verdict != "ok":
                    notes.append(verdict)
            print(f"   {enc:18s} {target:>6s} {r['kbps']:8.1f} {spent:>6s} {r['ms']:9.2f} {fmt(m['psnr'], '8.2f')} "
                  f"{fmt(m['text_psnr'], '8.2f')} {fmt(m['y_text_psnr'], '8.2f')} {fmt(m['worst'], '9.2f')} "
                  f"{r['rss_kb'] / 1024:8.1f}  {'; '.join(notes)}")


def spend_verdict(seq, r):
    """'ok' when a kivostra point spends 0.7-1.1x its target or sits at its ceiling, else what is wrong."""
    ratio = r["kbps"] / r["target"]
    psnr = r["m"]["psnr"]
    at_ceiling = psnr is not None and (psnr >= HIGH_DB or psnr >= seq["ceiling_ours"]["psnr"] - CEILING_DB)
    if ratio > SPEND_HIGH:
        return f"OVER TARGET {ratio:.2f}x"
    if ratio < SPEND_LOW and not at_ceiling:
        return f"UNDER-SPENT {ratio:.2f}x, {psnr:.2f} dB not at ceiling"
    return "ok"


def still_frames(seq, fps):
    """Frames whose picture has not changed for the last two seconds (empty rectangle lines)."""
    lines = open(seq["rects"]).read().split("\n")[: seq["frames"]]
    span = 2 * fps
    return [n for n in range(span, len(lines)) if all(not lines[k].strip() for k in range(n - span + 1, n + 1))]


def still_gap(seq, run, frames):
    """Largest distance of a still frame's RGB PSNR below the ceiling of the encoder's conversion."""
    if not run or not frames or len(run["m"]["frame_psnr"]) < seq["frames"]:
        return None
    ceiling = seq["ceiling_ours" if run["encoder"] == "kivostra" else "ceiling_ffmpeg"]["frame_psnr"]
    return max(ceiling[n] - run["m"]["frame_psnr"][n] for n in frames)


def still_line(seq, runs, fps):
    frames = still_frames(seq, fps)
    if not frames:
        return
    parts = []
    for enc in ENCODERS:
        g = still_gap(seq, at_nominal(runs.get(enc, [])), frames)
        if g is not None:
            parts.append(f"{enc} {g:.2f} dB")
    print(f"   still for 2 s (frames {frames[0]}-{frames[-1]}), worst distance below the ceiling at {NOMINAL} kbit/s: "
          + (", ".join(parts) or "n/a"))


def compare(seq, runs, fps):
    """Figures of one sequence for the summary (None where an encoder did not run)."""
    out = {"seq": seq["seq"], "scene": seq["scene"], "height": seq["height"]}
    kv = runs.get("kivostra", [])
    uf = runs.get("x264-ultrafast", [])
    vf = runs.get("x264-veryfast", [])
    kn, un = at_nominal(kv), at_nominal(uf)
    out["kv_kbps"] = kn["kbps"] if kn else None
    out["kv_psnr"] = kn["m"]["psnr"] if kn else None
    out["kv_ms"] = kn["ms"] if kn else None
    out["uf_ms"] = un["ms"] if un else None
    out["kv_cpu"] = sum(r["net_cpu"] for r in kv if ok(r)) if kv else None
    out["uf_cpu"] = sum(r["net_cpu"] for r in uf if ok(r)) if uf else None
    out["kv_cpu_nominal"] = kn["net_cpu"] if kn else None
    nr = at_nominal(runs.get("kivostra-norects", []))
    out["kvnr_cpu_nominal"] = nr["net_cpu"] if nr else None
    out["kv_ytext"] = kn["m"]["y_text_psnr"] if kn else None
    out["uf_cpu_nominal"] = un["net_cpu"] if un else None
    # The nominal-rate encodes timed again alone after the parallel run, net of reading.
    q = seq["quiet"]
    for key, enc, read in (("kv", "kivostra", "read_bgr_cpu"), ("kvnr", "kivostra-norects", "read_bgr_cpu"),
                           ("uf", "x264-ultrafast", "read_cpu")):
        out[key + "_cpu_quiet"] = max(0.0, q[enc] - q[read]) if enc in q and read in q else None
    out["rss"] = max((r["rss_kb"] for r in kv if ok(r)), default=None)
    out["failed"] = sum(1 for lst in runs.values() for r in lst if not ok(r))
    out["still_gap"] = still_gap(seq, kn, still_frames(seq, fps))
    out["ceiling_gap"] = (seq["ceiling_ours"]["psnr"] - kn["m"]["psnr"]) if kn else None
    for name, lst in (("uf", uf), ("vf", vf), ("ufc", runs.get("x264-ultrafast-crf", [])),
                      ("vfc", runs.get("x264-veryfast-crf", []))):
        if kn:
            v, mark = bdrate.psnr_at(curve(lst), kn["kbps"])
            out[name + "_eq"] = v
            out[name + "_mark"] = mark
        else:
            out[name + "_eq"], out[name + "_mark"] = None, ""
    bd = set(seq["bd_rates"])
    kv_bd = curve(kv, bd)
    for name in ("x264-veryfast", "x264-medium", "x264-medium-still"):
        ref = curve(runs.get(name, []), bd)
        out["bd_" + name] = bdrate.bd_rate(ref, kv_bd) if kv_bd and ref else None
    return out


def summary(corpus, rows, seqs, runs):
    print(f"\n== {corpus} corpus summary (kivostra at the 4 Mbit/s target; x264 PSNR interpolated at kivostra's rate;"
          " BD-rate: kivostra's rate change at equal RGB PSNR, negative = kivostra smaller)")
    print("   " + " ".join(h.ljust(wd) if i == 0 else h.rjust(wd) for i, (h, wd) in enumerate(COLUMNS)))
    for o in rows:
        def delta(name):
            v = o[name + "_eq"]
            d = o["kv_psnr"] - v if v is not None and o["kv_psnr"] is not None else None
            return (o[name + "_mark"] or "") + fmt(d, "+.2f")
        suffix = "_quiet" if o["kv_cpu_quiet"] is not None and o["uf_cpu_quiet"] else "_nominal"
        ratio = (o["kv_cpu" + suffix] / o["uf_cpu" + suffix]
                 if o["kv_cpu" + suffix] is not None and o["uf_cpu" + suffix] else None)
        cells = [o["seq"], fmt(o["kv_kbps"], ".1f"), fmt(o["kv_psnr"], ".2f"), fmt(o["ceiling_gap"], ".2f"), fmt(o["kv_ytext"], ".2f"),
                 delta("uf"), delta("vf"), delta("ufc"), delta("vfc"), fmt(ratio, ".3f"),
                 pct(o["bd_x264-veryfast"]), pct(o["bd_x264-medium"]), pct(o["bd_x264-medium-still"])]
        print("   " + " ".join(c.strip().ljust(wd) if i == 0 else c.strip().rjust(wd)
                             for i, (c, (_, wd)) in enumerate(zip(cells, COLUMNS))))
    print("   (-uf/-vf dB: kivostra's RGB PSNR minus x264 ultrafast's/veryfast's at kivostra's rate, x264 at bit rate ="
          " max rate = buffer; crf: x264 CRF runs capped at 4 Mbit/s.\n    '>' x264 spent less than kivostra even when"
          " allowed more: its best PSNR is used; '<' kivostra below x264's lowest rate. CPU at the 4 Mbit/s target,"
          " timed alone after the parallel run.)")

    def ratio(sel, key, suffix):
        pairs = [(o[key + "_cpu" + suffix], o["uf_cpu" + suffix]) for o in rows if sel(o)]
        if not pairs or any(k is None or u is None for k, u in pairs) or not sum(u for _, u in pairs):
            return None
        return sum(k for k, _ in pairs) / sum(u for _, u in pairs)

    def static(o):
        return o["scene"] in STATIC_SCENES

    for key, suffix, what in (("kv", "_quiet", f"at the {NOMINAL} kbit/s target, timed alone"),
                              ("kv", "_nominal", f"at the {NOMINAL} kbit/s target, in the parallel run"),
                              ("kv", "", "over the whole ladder of rates, in the parallel run"),
                              ("kvnr", "_quiet", f"without rectangles, at {NOMINAL} kbit/s, timed alone")):
        print(f"   CPU kivostra / x264 ultrafast {what}: corpus {fmt(ratio(lambda o: True, key, suffix), '.3f')}, "
              f"static sequences ({', '.join(STATIC_SCENES)}) {fmt(ratio(static, key, suffix), '.3f')}")
    for key, name in (("bd_x264-veryfast", "x264 veryfast"), ("bd_x264-medium", "x264 medium"),
                      ("bd_x264-medium-still", "x264 medium stillimage")):
        vals = [o[key] for o in rows if o[key] is not None]
        mean = sum(vals) / len(vals) if vals else None
        worst = max(vals) if vals else None
        print(f"   BD-rate vs {name}: mean {pct(mean)}, worst sequence {pct(worst)} ({len(vals)} of {len(rows)} sequences)")
    for name, what in (("uf", "x264 ultrafast (rate controlled)"), ("ufc", "x264 ultrafast (CRF, capped)")):
        diffs = [o["kv_psnr"] - o[name + "_eq"] for o in rows if o[name + "_eq"] is not None and o["kv_psnr"] is not None]
        if diffs:
            print(f"   RGB PSNR kivostra - {what} at equal rate: worst sequence {min(diffs):+.2f} dB, mean {sum(diffs) / len(diffs):+.2f} dB")
    failed = sum(o["failed"] for o in rows)
    if failed:
        print(f"   {failed} encodes gave streams that ffmpeg cannot decode (FAILED rows above)")
    still = [o["still_gap"] for o in rows if o["still_gap"] is not None]
    if still:
        print(f"   still pictures 2 s after their last change: kivostra at most {max(still):.2f} dB below its ceiling")
    rss = [o["rss"] for o in rows if o["rss"] is not None and o["height"] >= 1080]
    if rss:
        print(f"   kivostra-encode peak memory at 1920x1080: {max(rss) / 1024:.1f} MB (max resident set)")
        by_target = {}
        for o in rows:
            if o["height"] >= 1080:
                for r in runs.get(o["seq"], {}).get("kivostra", []):
                    if ok(r):
                        by_target[r["target"]] = max(by_target.get(r["target"], 0), r["rss_kb"])
        print("     by target (kbit/s: MB): " + ", ".join(f"{t}: {v / 1024:.1f}" for t, v in sorted(by_target.items())))
    points = [(o["seq"], r) for o in rows for r in runs.get(o["seq"], {}).get("kivostra", []) if ok(r)]
    bad = [(name, r, spend_verdict(seqs[name], r)) for name, r in points]
    bad = [b for b in bad if b[2] != "ok"]
    ratios = [r["kbps"] / r["target"] for _, r in points]
    if ratios:
        print(f"   rate spent / target at kivostra's ladder points: {len(points) - len(bad)} of {len(points)} within "
              f"{SPEND_LOW}-{SPEND_HIGH}x or at the ceiling; lowest {min(ratios):.2f}x, highest {max(ratios):.2f}x")
        for name, r, verdict in bad:
            print(f"     {name} at {r['target']} kbit/s: {verdict}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("results")
    ap.add_argument("--fps", type=int, required=True)
    a = ap.parse_args()
    seqs, runs = load(a.results)
    rows = {c: [] for c in CORPORA}
    key = lambda kv: (CORPORA.index(kv[1]["corpus"]), kv[1]["height"], SCENES.index(kv[1]["scene"]))
    for name, seq in sorted(seqs.items(), key=key):
        r = runs.get(name, {})
        for lst in r.values():
            for run in lst:
                enrich(seq, run, a.fps)
        sequence_table(seq, r, a.fps)
        still_line(seq, r, a.fps)
        rows[seq["corpus"]].append(compare(seq, r, a.fps))
    if "kivostra" not in {e for r in runs.values() for e in r}:
        print("\n(kivostra did not run: no comparison figures)")
    for corpus in CORPORA:
        if rows[corpus]:
            summary(corpus, rows[corpus], seqs, runs)


if __name__ == "__main__":
    main()
