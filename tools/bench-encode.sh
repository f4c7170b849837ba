#!/usr/bin/env bash
# ./dev bench encode: kivostra-encode against x264 (Debian's ffmpeg) on two screen-content corpora,
# each reported on its own: one generated here (kivostra-corpus), and recordings of real programs from
# Debian packages (tools/record-corpus.sh: made on first use, cached outside the repository).
# Prints figures, asserts nothing (about 4 minutes on 15 cores, after the first recording). KIVOSTRA_BENCH_QUICK=1
# (or --quick) runs a short 720p-only corpus.
# KIVOSTRA_ENCODE / KIVOSTRA_CORPUS name other binaries to measure instead of the release build.
#
# Both encoders get the same frames. x264 reads yuv420p made once by ffmpeg's accurate conversion
# (the sws flags below, BT.709 limited range: what -pix_fmt yuv420p -sws_flags ... would do inside the
# encoding run); its CPU time is that of the ffmpeg process minus
# ffmpeg's own cost of reading the frames, so it excludes the colour conversion, which kivostra's
# includes. kivostra's CPU time is that of its process minus the cost of reading its input file
# (cat to /dev/null), as the library gets its frames in memory. Every stream is decoded by ffmpeg
# and converted to RGB the same way for the metrics. kivostra-norects is kivostra at 4 Mbit/s without
# the rectangle list (it must find the unchanged macroblocks itself). Both get the mask plane.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=${TESK_BUILD:-$root/build}
work=$build/bench-encode
bench=$root/kivostra/bench
fps=5
sws=bicubic+accurate_rnd+full_chroma_int
quick=${KIVOSTRA_BENCH_QUICK:-0}
jobs=$(nproc)

# ---- one job of the parallel run: bash bench-encode.sh --job ENCODER SEQ RATE ----
run_job() {
  local enc=$1 seq=$2 rate=$3
  local meta=$work/results/$seq.meta
  local w h frames
  read -r w h frames < "$meta"
  local dir=$work/jobs/$seq/$enc-$rate
  local src=$work/corpus/$seq
  rm -rf "$dir"; mkdir -p "$dir"
  local out=$dir/out.264 yref recon=none same=yes
  case "$enc" in
    kivostra|kivostra-norects)
      yref=$src.ours.yuv
      # --mask: the mask plane the encoding stage passes (halvik31's marks of each changed rectangle).
      local args=(--size "${w}x$h" --fps $fps --bitrate $((rate * 1000)) --mask)
      [ "$enc" = kivostra ] && args+=(--rects "$src.rects")
      [ "$rate" = 4000 ] && printf '%q ' "$KV_ENCODE" "${args[@]}" "$src.bgr" "$dir/quiet.264" > "$dir/cmd"
      timed "$(reps "$rate")" "$dir/time" "$KV_ENCODE" "${args[@]}" "$src.bgr" "$out" \
        > "$dir/summary" 2> "$dir/stderr" || { echo "kivostra-encode failed on $seq at $rate kbit/s:" >&2; cat "$dir/stderr" >&2; return 0; }
      # Untimed second run at the nominal rate: the reconstruction must equal ffmpeg's decode, and the
      # stream must come out the same byte for byte.
      if [ "$enc" = kivostra ] && [ "$rate" = 4000 ]; then
        "$KV_ENCODE" "${args[@]}" --recon "$dir/recon.yuv" "$src.bgr" "$dir/again.264" > /dev/null 2>> "$dir/stderr" || true
        cmp -s "$out" "$dir/again.264" || same=differs
      fi
      ;;
    x264-*)
      yref=$src.yuv
      local preset=${enc#x264-} tune=() rc=(-b:v "${rate}k" -maxrate "${rate}k" -bufsize "${rate}k")
      case "$preset" in
        medium-still) preset=medium; tune=(-tune stillimage) ;;
        *-crf) preset=${preset%-crf}; rc=(-crf "$rate" -maxrate 4000k -bufsize 4000k) ;;  # rate is the CRF here
      esac
      local n=1; [ "$enc" = x264-ultrafast ] && n=$(reps "$rate")
      local cmd=(ffmpeg -nostdin -v error -f rawvideo -pix_fmt yuv420p \
        -s "${w}x$h" -framerate $fps -i "$src.yuv" -c:v libx264 -preset "$preset" "${tune[@]}" -threads 1 \
        "${rc[@]}" -g $((fps * 60)) -pix_fmt yuv420p -colorspace bt709 -color_primaries bt709 -color_trc bt709 -color_range tv \
        -f h264 -y)
      [ "$enc" = x264-ultrafast ] && [ "$rate" = 4000 ] && printf '%q ' "${cmd[@]}" "$dir/quiet.264" > "$dir/cmd"
      timed "$n" "$dir/time" "${cmd[@]}" "$out" 2> "$dir/stderr" || { echo "x264 failed on $seq:" >&2; cat "$dir/stderr" >&2; return 0; }
      ;;
  esac
  if ! ffmpeg -nostdin -v error -i "$out" -f rawvideo -pix_fmt yuv420p -y "$dir/dec.yuv" 2> "$dir/decode.log"; then
    printf '{"seq":"%s","encoder":"%s","target":%d,"failed":"ffmpeg cannot decode the stream: %s"}\n' "$seq" "$enc" "$rate" \
      "$(head -n 1 "$dir/decode.log" | sed 's/^\[[^]]*\] //' | tr -d '"\\')" > "$work/results/$seq.$enc.$rate.json"
    rm -f "$dir/dec.yuv"
    return 0
  fi
  local vui=""
  [ "$enc" = kivostra ] && vui=$(ffprobe -v error -select_streams v -show_entries stream=color_range,color_space,color_primaries,color_transfer -of csv=p=0 "$out" || true)
  if [ "$enc" = kivostra ] && [ -f "$dir/recon.yuv" ]; then
    if cmp -s "$dir/recon.yuv" "$dir/dec.yuv"; then recon=match; else recon=differs; fi
  fi
  local m
  m=$(to_rgb "$dir/dec.yuv" "$w" "$h" | /usr/bin/python3 "$bench/metrics.py" psnr --size "${w}x$h" \
      --frames "$frames" --src "$src.bgr" --text "$src.text" --yref "$yref" --yuv "$dir/dec.yuv")
  local cpu_u cpu_s rss bytes warn summary=""
  read -r cpu_u cpu_s rss < "$dir/time"
  bytes=$(stat -c %s "$out")
  warn=$(grep -c . "$dir/decode.log" || true)
  [ -f "$dir/summary" ] && summary=$(tr -d '"\\' < "$dir/summary" | tail -n 1)
  printf '{"seq":"%s","encoder":"%s","target":%d,"bytes":%d,"cpu":%s,"rss_kb":%d,"recon":"%s","repeat":"%s","decode_warnings":%d,"summary":"%s","vui":"%s","m":%s}\n' \
    "$seq" "$enc" "$rate" "$bytes" "$(add "$cpu_u" "$cpu_s")" "$rss" "$recon" "$same" "$warn" "$summary" "$vui" "$m" > "$work/results/$seq.$enc.$rate.json"
  rm -f "$dir/dec.yuv" "$dir/recon.yuv" "$dir/again.264"
}

# Runs a command N times and keeps the median CPU line ("user system max_rss") in FILE.
timed() {
  local n=$1 file=$2 i; shift 2
  for ((i = 1; i <= n; i++)); do /usr/bin/python3 "$bench/cputime.py" "$file.$i" "$@" || return 1; done
  cat "$file".* | awk '{ print $1 + $2, $0 }' | sort -g | awk -v m=$(( (n + 1) / 2 )) 'NR == m { print $2, $3, $4 }' > "$file"
}
# The CPU ratio is taken at the nominal rate: three timed runs there, one elsewhere.
reps() { if [ "$1" = 4000 ]; then echo 3; else echo 1; fi; }

add() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a + b }'; }

# yuv420p file -> rgb24 on stdout, the one YCbCr-to-RGB conversion every stream and ceiling goes through.
to_rgb() {
  ffmpeg -nostdin -v error -f rawvideo -pix_fmt yuv420p -s "$2x$3" -i "$1" \
    -vf "scale=flags=$sws:in_color_matrix=bt709:in_range=tv,format=rgb24" -sws_flags $sws -f rawvideo -
}

# Median of three runs of the user+system CPU seconds of a command (its output discarded).
median_cpu() {
  local t=$(mktemp) i u s
  for i in 1 2 3; do
    /usr/bin/python3 "$bench/cputime.py" "$t" "$@" > /dev/null
    read -r u s _ < "$t"
    add "$u" "$s"; echo
  done | sort -g | sed -n 2p
  rm -f "$t"
}

# ---- after the parallel run, per sequence: the CPU ratio's encodes timed again one at a time ----
# Under a full machine the encoders' times move with what runs beside them (memory and cache
# contention), differently for each encoder and from run to run. So the nominal-rate encodes of
# kivostra (with and without rectangles) and x264 ultrafast, and the two costs of reading the input,
# are timed once more alone, in turn, three rounds; the medians go to SEQ.quiet.json.
quiet_cpu() {
  local seq=$1 w h frames
  local src=$work/corpus/$seq
  read -r w h frames < "$work/results/$seq.meta"
  local names=(kivostra kivostra-norects x264-ultrafast read_cpu read_bgr_cpu) t=$(mktemp) round k
  local -a cmds=()
  for k in 0 1 2; do
    local f=$work/jobs/$seq/${names[$k]}-4000/cmd
    [ -f "$f" ] || { rm -f "$t"; return 0; }
    cmds+=("$(cat "$f")")
  done
  cmds+=("$(printf '%q ' ffmpeg -nostdin -v error -f rawvideo -pix_fmt yuv420p -s "${w}x$h" -framerate $fps -i "$src.yuv" -f null -)")
  cmds+=("$(printf '%q ' cat "$src.bgr")")
  local -A times=()
  for round in 1 2 3; do
    for k in "${!names[@]}"; do
      eval "/usr/bin/python3 $(printf '%q' "$bench/cputime.py") $(printf '%q' "$t") ${cmds[$k]}" > /dev/null 2>&1 || continue
      local u s; read -r u s _ < "$t"
      times[${names[$k]}]+="$(add "$u" "$s") "
    done
  done
  rm -f "$t" "$work/jobs/$seq"/*/quiet.264
  { printf '{"seq":"%s"' "$seq"
    for k in "${names[@]}"; do
      local m; m=$(tr ' ' '\n' <<< "${times[$k]:-}" | grep . | sort -g | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)] }' || true)
      [ -n "$m" ] && printf ',"%s":%s' "$k" "$m"
    done
    echo '}'; } > "$work/results/$seq.quiet.json"
}

# ---- per sequence: the corpus, both conversions, the ceilings, ffmpeg's reading cost ----
# (a sixth argument names a recording: its frames are read in place, its changes found by changes.py)
prepare_seq() {
  local seq=$1 scene=$2 w=$3 h=$4 frames=$5 recording=${6:-} corpus=generated
  local src=$work/corpus/$seq
  if [ -n "$recording" ]; then
    corpus=recorded
    ln -sf "$recording" "$src.bgr"
    /usr/bin/python3 "$bench/changes.py" --size "${w}x$h" --fps $fps "$src.bgr" "$src"
  else
    "$KV_CORPUS" --scene "$scene" --size "${w}x$h" --frames "$frames" --out "$src"
  fi
  echo "$w $h $frames" > "$work/results/$seq.meta"
  ffmpeg -nostdin -v error -f rawvideo -pix_fmt bgr24 -s "${w}x$h" -framerate $fps -i "$src.bgr" \
    -vf "scale=flags=$sws:out_color_matrix=bt709:out_range=tv,format=yuv420p" -sws_flags $sws \
    -f rawvideo -pix_fmt yuv420p -y "$src.yuv"
  /usr/bin/python3 "$bench/metrics.py" convert --size "${w}x$h" "$src.bgr" "$src.ours.yuv"
  local cf co
  cf=$(to_rgb "$src.yuv" "$w" "$h" | /usr/bin/python3 "$bench/metrics.py" psnr --size "${w}x$h" --frames "$frames" --src "$src.bgr" --text "$src.text")
  co=$(to_rgb "$src.ours.yuv" "$w" "$h" | /usr/bin/python3 "$bench/metrics.py" psnr --size "${w}x$h" --frames "$frames" --src "$src.bgr" --text "$src.text")
  local ffread bgrread
  ffread=$(median_cpu ffmpeg -nostdin -v error -f rawvideo -pix_fmt yuv420p -s "${w}x$h" -framerate $fps -i "$src.yuv" -f null -)
  bgrread=$(median_cpu cat "$src.bgr")
  printf '{"seq":"%s","corpus":"%s","scene":"%s","width":%d,"height":%d,"frames":%d,"rects":"%s","read_cpu":%s,"read_bgr_cpu":%s,"bd_rates":[%s],"ceiling_ffmpeg":%s,"ceiling_ours":%s}\n' \
    "$seq" "$corpus" "$scene" "$w" "$h" "$frames" "$src.rects" "$ffread" "$bgrread" "$(bd_rates "$scene" "$h" | tr ' ' ',')" \
    "$cf" "$co" > "$work/results/$seq.seq.json"
}

# Four rates (kbit/s) per sequence for the BD-rate, a factor of 8 apart, ending at about half the rate
# where x264 veryfast saturates (its PSNR within about 1 dB of the ceiling); 1080p twice 720p's.
# Recordings take the rates of the generated scene of their kind.
bd_rates() {
  local k=1; [ "$2" -gt 720 ] && k=2
  local r
  case "$1" in
    typing|slides|desktop|editor|images) r="50 100 200 400" ;;
    scroll|drag|browser|terminal) r="200 400 800 1600" ;;
    video|split|pagephoto) r="500 1000 2000 4000" ;;
  esac
  local out=()
  for v in $r; do out+=($((v * k))); done
  echo "${out[*]}"
}

# Rates of kivostra and of x264 ultrafast/veryfast: the BD rates, more, and the nominal 4 Mbit/s. At equal bit
# rate kivostra (at 4 Mbit/s) is compared with x264 interpolated on these and on CRF runs capped at 4 Mbit/s
# (x264 choosing its own rate under the same cap, as kivostra does). Mostly still text starts at 25 kbit/s.
ladder() {
  local r low=""; r=$(bd_rates "$1" "$2")
  local top=${r##* }
  case "$1" in typing|slides|desktop|editor) low=25 ;; esac
  echo $low "$r" $((top * 2)) $((top * 5)) 4000 | tr ' ' '\n' | awk '$1 <= 4000 || NR <= 5' | sort -n -u | tr '\n' ' '
}

if [ "${1:-}" = --job ]; then shift; run_job "$@"; exit 0; fi
if [ "${1:-}" = --prepare ]; then shift; prepare_seq "$@"; exit 0; fi
if [ "${1:-}" = --quiet ]; then shift; quiet_cpu "$@"; exit 0; fi
[ "${1:-}" = --quick ] && quick=1

# ---- the binaries: a sanitizer-free optimised build of a snapshot of the tree ----
# (the native test build runs under ASan/UBSan, whose cost would swamp the CPU figures; a snapshot
# keeps this build's artefacts away from the tree's dist/ folder)
release_build() {
  local snap=$build/bench-release/src rel=$build/bench-release/build
  mkdir -p "$snap"
  tar -C "$root" --exclude=./.git --exclude=./build --exclude='./build-*' --exclude=./dist --exclude=./out -cf - . |
    tar -C "$snap" -xf -
  # Configured every time: folders that gained a CMakeLists.txt since the last run are picked up.
  cmake -S "$snap" -B "$rel" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESK_SANITIZE= >/dev/null
  local t targets
  # Listed once into a variable: grep -q leaving a pipe early fails the pipeline under pipefail.
  targets=$(ninja -C "$rel" -t targets all 2>/dev/null)
  for t in kivostra-corpus kivostra-encode; do
    grep -q "^$t:" <<< "$targets" || continue
    if ! cmake --build "$rel" -j "$jobs" --target "$t" > "$rel/$t.log" 2>&1; then
      echo "bench encode: building $t failed (see $rel/$t.log)" >&2
      rm -f "$rel/bin/$t"
    fi
  done
  echo "$rel/bin"
}
bin=$(release_build)
KV_CORPUS=${KIVOSTRA_CORPUS:-$bin/kivostra-corpus}
KV_ENCODE=${KIVOSTRA_ENCODE:-$bin/kivostra-encode}
export KV_CORPUS KV_ENCODE
if [ ! -x "$KV_CORPUS" ]; then
  echo "bench encode: no corpus generator at $KV_CORPUS" >&2
  exit 1
fi
encoders=(x264-ultrafast x264-veryfast x264-medium x264-medium-still x264-ultrafast-crf x264-veryfast-crf)
if [ -x "$KV_ENCODE" ]; then
  encoders=(kivostra kivostra-norects "${encoders[@]}")
else
  echo "bench encode: kivostra-encode not built yet ($KV_ENCODE missing): measuring x264 alone"
fi

sizes=("1280 720" "1920 1080"); frames=30
[ "$quick" = 1 ] && { sizes=("1280 720"); frames=15; }
scenes=(typing scroll drag slides video desktop split)
rm -rf "$work/results" "$work/jobs" "$work/corpus"
mkdir -p "$work/corpus" "$work/results" "$work/jobs"
start=$(date +%s)

# The sequences: "SEQ SCENE W H FRAMES [RECORDING]", the generated ones, then the recordings.
seqs=()
for s in "${sizes[@]}"; do
  read -r w h <<< "$s"
  for scene in "${scenes[@]}"; do seqs+=("$scene-${h}p $scene $w $h $frames"); done
done
recorded=$(bash "$here/record-corpus.sh") || echo "bench encode: some recordings failed (their sequences are missing)" >&2
while read -r name w h n path; do
  [ -n "$name" ] || continue
  [ "$quick" = 1 ] && [ "$h" -gt 720 ] && continue
  seqs+=("rec-$name ${name%-*} $w $h $n $path")
done <<< "$recorded"

plan=$work/jobs/plan
: > "$plan"
for line in "${seqs[@]}"; do
    read -r seq scene w h _ <<< "$line"
    echo "--prepare $line" >> "$work/jobs/prepare"
    for enc in "${encoders[@]}"; do
      case "$enc" in
        x264-medium*) rates=$(bd_rates "$scene" "$h") ;;
        kivostra-norects) rates=4000 ;;
        *-crf) rates="14 18 22 26 30 34 38 42 46" ;;
        *) rates=$(ladder "$scene" "$h") ;;
      esac
      for r in $rates; do echo "--job $enc $seq $r" >> "$plan"; done
    done
done
echo "corpora: generated ${#scenes[@]} scenes x ${#sizes[@]} sizes, $frames frames; recorded $(grep -c . <<< "$recorded") programs;" \
  "at $fps fps; $(wc -l < "$plan") encodes on $jobs cores"
xargs -P "$jobs" -L 1 bash "$0" < "$work/jobs/prepare" || { echo "bench encode: preparing the corpus failed" >&2; exit 1; }
# Longest encodes first, so that the parallel run ends together.
grep -E 'medium|kivostra' "$plan" > "$plan.sorted" || true
grep -v -E 'medium|kivostra' "$plan" >> "$plan.sorted" || true
xargs -P "$jobs" -L 1 bash "$0" < "$plan.sorted" || echo "bench encode: some encodes failed (their rows are missing)" >&2
echo "timing the nominal-rate encodes one at a time"
sed -n 's/^--prepare \([^ ]*\) .*/\1/p' "$work/jobs/prepare" | while read -r seq; do bash "$0" --quiet "$seq"; done
/usr/bin/python3 "$bench/report.py" "$work/results" --fps $fps
echo "bench encode: $(( $(date +%s) - start )) s wall; streams and logs in $work/jobs"
