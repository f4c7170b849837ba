#!/usr/bin/python3
"""End to end with a player that pauses, seeks, reports late or irregularly, and has its status
polled from a second thread. teskhost plays the counter (the time code in wide stripes over a still
page) under Wine; every decoded picture is checked against the pacing window of e2e_test.py, with
the player's holes in its time line (see time_code_window):

- pause (3 s at 1.5 s): the stream is as long as the play time, not the wall-clock time; every
  picture around the pause lies in its window (nothing lost, nothing added);
- seek forward (5 s at 1.5 s): the slots of the gap repeat the last picture before the seek (none
  shows a later code), the stream is as long as the player's time line, and the pictures from a
  capture gap after the seek on show the new position;
- seek back (3 s at 3.2 s): no picture goes back in time; length and final percentage follow the
  stop position;
- late (a report every 500 ms) and jittered (intervals of 40 to 240 ms) reports: the same window as
  a player reporting every 40 ms;
- poll (and pause and seek back): a second host thread polls IsTeskConverting,
  GetTeskConvertPercentage and GetTeskError every millisecond from the start to the end of the
  conversion: the stream is right, the values are 0 or 1, the percentage never falls and ends where
  the player thread sees it, no error.

Usage: player_test.py BIN_DIR WINE_RUNNER [case...]"""
import re
import sys

import e2e_test as e2e

FPS, SIZE = 5, (320, 240)


def run(bin_dir, runner, tmp, seconds, extra, holes=()):
    frames, stop, percent, failures = e2e.convert(bin_dir, runner, tmp, FPS, SIZE, seconds, "counter", extra)
    if frames is None:
        return failures, None, ""
    failures += e2e.check_length(len(frames), FPS, stop, percent, seconds * 1000)
    f, lag, lead = e2e.check_time_code(frames, FPS, e2e.COUNTER_STRIPE, holes)
    summary = f"{len(frames)} pictures, stop {stop} ms, {percent}%, worst lag {lag} ms, worst lead {lead} ms"
    if "--poll-every" in extra:
        p, polled = check_poller(e2e.convert.log)
        f, summary = f + p, summary + polled
    return failures + f, frames, summary


def check_poller(log):
    """The second thread's polls: IsTeskConverting 0 or 1 and 1 at times, the percentage never
    falling and ending where the player thread sees it, no error."""
    m = re.search(r"poller: (\d+) polls, converting (\d+), odd converting values (\d+), percentage fell (\d+) times, "
                  r"last (-?\d+)%, error (-?\d+)", log)
    if not m:
        return ["no poller line"], ""
    polls, converting, odd, fell, last, error = map(int, m.groups())
    final = int(re.findall(r"(\d+)%", log)[-1])
    if polls < 100 or converting == 0 or odd or fell or error or last != final:
        return [f"poller: {m.group(0)}; the player thread's final percentage {final}"], ""
    return [], f"; {polls} polls, {converting} while converting"


def case_seek_forward(bin_dir, runner, tmp):
    at, by = 1500, 5000
    f, frames, summary = run(bin_dir, runner, tmp, 8, ["--seek-at", str(at), "--seek-by", str(by)],
                             [(at, at + by)])
    if frames is None or f:
        return f, summary
    p = 1000 // FPS
    for k in range(len(frames)):
        end = (k + 1) * p
        c = e2e.read_time_code(frames[k], SIZE[1] // 2, e2e.COUNTER_STRIPE) * 100
        if at + p <= end < at + by and c > at:
            return [f"picture {k} (slot {k * p} ms) in the seek's gap shows {c} ms, after the seek position {at}"], ""
    return f, summary


def held(at):
    """The hole after a pause or a seek back at play time at: the clock runs on between reports and
    may pass the held position by a player tick before the next report brings it back; the steps
    after are declined until it passes that."""
    return [(at, at + e2e.PLAYER_TICK)]


CASES = {
    "pause": lambda *a: run(*a, 4, ["--pause-at", "1500", "--pause-for", "3000", "--poll-every", "1"], held(1500))[::2],
    "seek_forward": case_seek_forward,
    "seek_back": lambda *a: run(*a, 4, ["--seek-at", "3200", "--seek-by", "-3000", "--poll-every", "1"], held(3200))[::2],
    "late": lambda *a: run(*a, 4, ["--report-every", "500"])[::2],
    "jitter": lambda *a: run(*a, 4, ["--report-every", "40", "--report-jitter", "200"])[::2],
    "poll": lambda *a: run(*a, 3, ["--poll-every", "1"])[::2],
}


if __name__ == "__main__":
    sys.exit(e2e.run_cases(CASES, sys.argv[3:]))
