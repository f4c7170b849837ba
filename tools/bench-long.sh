#!/usr/bin/env bash
# ./dev bench long: a 10-minute conversion of teskhost's busy programme at 1920x1080 and 8 fps
# (LONG_SECONDS to change the length). Prints the frame count against length x rate, the largest
# size either spool file reached, the growth per minute of the process's resident memory and of
# the value of a fresh handle (from minute 1 on, after warm-up), and the drain after the stop.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${TESK_BUILD:-$here/../build}
seconds=${LONG_SECONDS:-600}
fps=8
dir=$(mktemp -d /tmp/tesk-long-XXXXXX)
trap 'rm -rf "$dir"' EXIT
out=$dir/out.264
log=$dir/host.log
bash "$here/wine-run.sh" "$build/win32/bin/teskhost.exe" --seconds "$seconds" --fps $fps --size 1920x1080 \
  --scene busy --out "Z:${out//\//\\}" > "$log" 2>&1 &
runner=$!
# Samples every 2 s: seconds since the start, resident KB of teskhost.exe, both spool files' sizes.
samples=$dir/samples
t0=$(date +%s)
while kill -0 $runner 2>/dev/null; do
  pid=$(pgrep -x teskhost.exe | head -n 1 || true)
  if [ -n "$pid" ] && [ -r /proc/$pid/status ]; then
    rss=$(awk '/^VmRSS:/{print $2}' /proc/$pid/status 2>/dev/null || echo 0)
    s1=$(stat -c %s "$dir/output1.rgb" 2>/dev/null || echo 0)
    s2=$(stat -c %s "$dir/output2.rgb" 2>/dev/null || echo 0)
    echo "$(($(date +%s) - t0)) ${rss:-0} $s1 $s2" >> "$samples"
  fi
  sleep 2
done
wait $runner || { echo "bench long: teskhost failed:"; tail -5 "$log"; exit 1; }
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$out")
/usr/bin/python3 - "$samples" "$log" "$seconds" "$fps" "$frames" <<'PY'
import re, sys
samples, log, seconds, fps, frames = sys.argv[1], open(sys.argv[2], errors="replace").read(), *map(int, sys.argv[3:])
rows = [list(map(int, l.split())) for l in open(samples) if len(l.split()) == 4]
def per_minute(points):
    """Least-squares slope, per minute, of (seconds, value) points."""
    if len(points) < 2:
        return 0.0
    n = len(points); mx = sum(p[0] for p in points) / n; my = sum(p[1] for p in points) / n
    sxx = sum((p[0] - mx) ** 2 for p in points)
    return 60 * sum((p[0] - mx) * (p[1] - my) for p in points) / sxx if sxx else 0.0
rss = [(r[0], r[1]) for r in rows if r[0] >= 60]
handles = [(int(m) * 60, int(h)) for m, h in re.findall(r"minute (\d+), fresh handle (\d+)", log)]
spool = max((max(r[2], r[3]) for r in rows), default=0)
drain = re.search(r"drained (\d+) ms after stop", log)
print(f"long run: {seconds} s at {fps} fps, 1920x1080, busy programme")
print(f"  pictures           {frames} (length x rate = {seconds * fps})")
print(f"  largest spool file {spool / 1e6:.1f} MB")
print(f"  resident memory    {rss[0][1] / 1024 if rss else 0:.1f} MB at minute 1, {rss[-1][1] / 1024 if rss else 0:.1f} MB "
      f"at the end, growth {per_minute(rss):+.1f} KB per minute")
print(f"  fresh handle value {handles[0][1] if handles else '?'} at minute 1, {handles[-1][1] if handles else '?'} "
      f"at the last minute, growth {per_minute(handles):+.2f} per minute (it grows by 4 per leaked handle)")
print(f"  drain after stop   {drain.group(1) if drain else '?'} ms")
PY
