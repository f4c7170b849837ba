#!/usr/bin/env bash
# ./dev demo: plays teskhost's synthetic recording under Wine for about 20 s at 5 fps, 1280x720,
# checks the H.264 output with ffprobe, wraps it into out/demo.mp4, makes a contact sheet
# (out/demo-sheet.png, one frame per second) and prints a summary. Runs on ./dev's virtual display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TESK_BUILD:-$root/build}
seconds=${DEMO_SECONDS:-20}
fps=${DEMO_FPS:-5}
size=${DEMO_SIZE:-1280x720}
out=$root/out
mkdir -p "$out"
rm -f "$out/demo.264" "$out/demo.mp4" "$out/demo-sheet.png"
export WINEARCH=win32 WINEDEBUG=-all WINEPREFIX=$build/win32/wineprefix
dist=$root/dist/win32
for f in teskcap.dll teskhost.exe kivostra.dll halvik31.dll; do
  [ -f "$dist/$f" ] || { echo "demo: $dist/$f is missing (build incomplete)" >&2; exit 1; }
done

echo "demo: teskhost.exe --seconds $seconds --fps $fps --size $size"
log=$(mktemp)
# The program runs through the test runner (prefix set-up, output via a file); its exit code is
# the error code teskcap reported.
set +e
ZYLTRACE_FILE=$(winepath -w "$out/demo-trace.log" 2>/dev/null) \
  "$root/tools/wine-run.sh" "$dist/teskhost.exe" --seconds "$seconds" --fps "$fps" --size "$size" \
  --out "$(winepath -w "$out/demo.264" 2>/dev/null)" | tee "$log"
rc=${PIPESTATUS[0]}
set -e
[ -s "$out/demo.264" ] || { echo "demo: no output file (exit code $rc)" >&2; exit 1; }

probe=$(ffprobe -v error -count_frames -select_streams v:0 \
  -show_entries stream=codec_name,width,height,nb_read_frames,r_frame_rate -of default=nw=1 "$out/demo.264")
codec=$(sed -n 's/^codec_name=//p' <<<"$probe")
width=$(sed -n 's/^width=//p' <<<"$probe")
height=$(sed -n 's/^height=//p' <<<"$probe")
frames=$(sed -n 's/^nb_read_frames=//p' <<<"$probe")
rate=$(sed -n 's/^r_frame_rate=//p' <<<"$probe")
ffmpeg -v error -y -r "$fps" -i "$out/demo.264" -c copy "$out/demo.mp4"
ffmpeg -v error -y -i "$out/demo.264" -vf "select='not(mod(n\,$fps))',scale=320:-2,tile=5x$(( (seconds + 4) / 5 ))" \
  -frames:v 1 -update 1 "$out/demo-sheet.png"
bytes=$(stat -c %s "$out/demo.264")
cpu=$(sed -n 's/.*cpu \([0-9.]*\) s.*/\1/p' "$log" | tail -1)
err=$(sed -n 's/.*error code \(-\?[0-9]*\).*/\1/p' "$log" | tail -1)
rm -f "$log"
length=$(python3 -c "print(f'{$frames / $fps:.1f}')")
kbps=$(python3 -c "print(f'{$bytes * 8 / 1000 / max($frames / $fps, 0.001):.1f}')")
cat <<TXT

demo summary
  output        out/demo.264 (and out/demo.mp4, out/demo-sheet.png)
  stream        $codec ${width}x$height, $rate fps
  length        $length s ($frames frames, $seconds s played at $fps fps)
  bytes         $bytes ($kbps kbit/s)
  host cpu      ${cpu:-?} s
  error code    ${err:-?}
TXT
[ "$codec" = h264 ] && [ "${err:-1}" = 0 ]
