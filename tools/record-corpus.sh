#!/usr/bin/env bash
# Records the encoder bench's second corpus: real programs from Debian packages on a private Xvfb,
# driven by xdotool and grabbed by ffmpeg x11grab into raw top-down BGR24 (what kivostra-encode
# reads). Made once per machine on first use and cached outside the repository, in
# ${TESK_CORPUS_CACHE:-~/.cache/teskcap-corpus}: real programs in real time are not reproducible
# bit for bit, so every encoder of one bench run reads the same cached files.
#
#   record-corpus.sh          records what is missing, then prints one line per recording:
#                             "NAME WIDTH HEIGHT FRAMES PATH.bgr"
#   record-corpus.sh --force  records everything again
#
# Each recording runs on its own Xvfb (its own screen size, no window manager), all at once.
set -euo pipefail
cache=${TESK_CORPUS_CACHE:-$HOME/.cache/teskcap-corpus}
fps=5
frames=60
docs=/usr/share/doc/debian-reference-en/docs
pics=/usr/share/backgrounds/gnome
# name width height: every recording of the corpus
recordings=(
  "browser-720p 1280 720"
  "terminal-720p 1280 720"
  "images-720p 1280 720"
  "editor-1080p 1920 1080"
  "pagephoto-1080p 1920 1080"
  "drag-1080p 1920 1080"
)

chromium_app() {  # chromium_app DIR W H X Y URL: a chromium window of that size at that place
  chromium --no-sandbox --disable-gpu --no-first-run --no-default-browser-check --disable-extensions \
    --password-store=basic --user-data-dir="$1/chromium" --window-position="$4,$5" --window-size="$2,$3" \
    --app="$6" >> "$1/apps.log" 2>&1 &
  echo $! >> "$1/pids"
}
started() { echo $! >> "$1/pids"; }
# wait_window NAME_PATTERN: the id of the first visible window whose name matches (waits up to 30 s)
wait_window() {
  local i id
  for ((i = 0; i < 300; i++)); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  echo "record-corpus: no window named '$1' appeared" >&2
  return 1
}
wheel() { xdotool click --repeat "$1" --delay 30 "$2"; }  # wheel COUNT 4|5: a burst of wheel steps
keys() { local n=$1; shift; xdotool key --delay 60 $(for ((k = 0; k < n; k++)); do echo "$@"; done); }

# ---- the scenes: each starts its programs, waits for them, then drives them for about 12 s ----
# while grab() records; the driving runs in the foreground, the grab in the background.
scene_browser() {  # a manual chapter in a browser: wheel bursts, reading pauses, paging
  chromium_app "$1" "$2" "$3" 0 0 "file://$docs/ch02.en.html"
  wait_window 'Debian package management' > /dev/null; sleep 4
  xdotool mousemove $(($2 / 2)) $(($3 / 2))
  grab "$@" || return 1
  sleep 1; wheel 3 5; sleep 0.6; wheel 2 5; sleep 1.2; wheel 5 5; sleep 0.4; wheel 4 5; sleep 1.5
  xdotool key Next; sleep 1.4; xdotool key Next; sleep 0.8; wheel 3 4; sleep 1; wheel 6 5; sleep 1
}
scene_terminal() {  # a pager in a terminal: 1-5 lines at a time, pauses, a page
  xterm -geometry 160x40+0+0 -fa 'DejaVu Sans Mono' -fs 11 -T pager -e less /usr/share/common-licenses/GPL-3 &
  started "$1"
  local w; w=$(wait_window '^pager$'); sleep 1.5
  xdotool windowfocus --sync "$w"
  grab "$@" || return 1
  sleep 0.8; keys 1 Down; sleep 0.3; keys 3 Down; sleep 0.2; keys 5 Down; sleep 1.2; keys 2 Down; sleep 0.2
  keys 4 Down; sleep 1.5; xdotool key space; sleep 1.2; keys 1 Down; sleep 0.2; keys 1 Down; sleep 0.2
  keys 2 Down; sleep 1; keys 3 Up; sleep 1; xdotool key space; sleep 0.8
}
scene_images() {  # an image viewer showing pictures, one every 2 s
  feh -g "$2x$3+0+0" -Z -D 2 --title viewer "$pics"/wood-l.webp "$pics"/adwaita-l.webp "$pics"/pixels-l.webp \
    "$pics"/truchet-d.webp "$pics"/licorice-l.webp "$pics"/vnc-l.webp "$pics"/grid-d.webp &
  started "$1"
  wait_window '^viewer' > /dev/null; sleep 1
  grab "$@" || return 1
  sleep 12.5
}
scene_editor() {  # a text editor being typed into
  : > "$1/notes.txt"; mousepad "$1/notes.txt" >> "$1/apps.log" 2>&1 &
  started "$1"
  local w; w=$(wait_window 'notes'); sleep 1
  xdotool windowsize "$w" "$2" "$3" windowmove "$w" 0 0 windowfocus --sync "$w"; sleep 1.5
  grab "$@" || return 1
  xdotool type --delay 70 "The recorder starts a virtual display for each program. "
  xdotool key Return; sleep 0.6
  xdotool type --delay 90 "Then it types, waits, and types again."
  sleep 1.2; xdotool key BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace
  xdotool type --delay 80 "once more."; xdotool key Return Return; sleep 0.8
  xdotool type --delay 60 "Frames: 60 at 5 fps."
  sleep 2
}
scene_pagephoto() {  # a browser page beside a slowly panning photograph; the page is scrolled now and then
  local pw=$(($2 * 3 / 5))
  chromium_app "$1" "$pw" "$3" 0 0 "file://$docs/ch06.en.html"
  SDL_AUDIODRIVER=dummy ffplay -v error -an -noborder -left "$pw" -top 0 -x $(($2 - pw)) -y "$3" -loop 0 -f lavfi \
    -i "movie=$pics/wood-l.webp:loop=0,setpts=N/(25*TB),scale=2400:-1,crop=$(($2 - pw)):$3:x='20+t*40':y='40+t*25'" \
    -window_title photo >> "$1/apps.log" 2>&1 &
  started "$1"
  wait_window 'Network applications' > /dev/null; wait_window '^photo$' > /dev/null; sleep 4
  xdotool mousemove $((pw / 2)) $(($3 / 2))
  grab "$@" || return 1
  sleep 2; wheel 3 5; sleep 0.5; wheel 2 5; sleep 3; xdotool key Next; sleep 2.5; wheel 4 5; sleep 2.5
}
scene_drag() {  # a small window dragged over a terminal full of text and a browser page
  xterm -geometry 110x60+0+0 -fa 'DejaVu Sans Mono' -fs 10 -T back -e less /usr/share/common-licenses/GPL-3 &
  started "$1"
  chromium_app "$1" 1000 "$3" 920 0 "file://$docs/ch04.en.html"
  local w
  wait_window '^back$' > /dev/null; wait_window 'Authentication' > /dev/null
  xterm -geometry 70x22+100+100 -fa 'DejaVu Sans Mono' -fs 10 -bg '#ffffe0' -T front -e less "$docs/index.en.html" &
  started "$1"
  w=$(wait_window '^front$'); sleep 3
  grab "$@" || return 1
  local x=100 y=100 i
  sleep 1
  for ((i = 0; i < 30; i++)); do x=$((x + 37)); y=$((y + 9)); xdotool windowmove "$w" $x $y; sleep 0.1; done
  sleep 1.5
  for ((i = 0; i < 25; i++)); do x=$((x - 20)); y=$((y + 17)); xdotool windowmove "$w" $x $y; sleep 0.1; done
  sleep 1
  for ((i = 0; i < 20; i++)); do x=$((x + 45)); y=$((y - 30)); xdotool windowmove "$w" $x $y; sleep 0.1; done
  sleep 1.5
}

# grab DIR W H: x11grab of the whole screen into DIR/grab.bgr in the background
grab() {
  ffmpeg -nostdin -v error -f x11grab -framerate $fps -video_size "$2x$3" -draw_mouse 0 -i "$DISPLAY+0,0" \
    -frames:v $frames -f rawvideo -pix_fmt bgr24 -y "$1/grab.bgr" &
  echo $! > "$1/grab.pid"
  # The driving starts once the first frame is in: ffmpeg takes a moment to start on a busy machine.
  local i
  for ((i = 0; i < 200; i++)); do
    [ "$(stat -c %s "$1/grab.bgr" 2> /dev/null || echo 0)" -ge $(($2 * $3 * 3)) ] && return 0
    sleep 0.05
  done
  echo "record-corpus: the grab wrote no frame in 10 s" >&2
  return 1
}

# record NAME W H: one recording on its own Xvfb, into the cache
record() {
  local name=$1 w=$2 h=$3 dir
  dir=$(mktemp -d "${TMPDIR:-/tmp}/teskcap-rec.XXXXXX")
  : > "$dir/pids"
  # A display number of our own: from this script's PID and the recording's index, the next free one.
  local n=$((600 + ($$ % 100) * 8 + $4)) xpid i
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 800)); done
  setsid Xvfb ":$n" -screen 0 "${w}x${h}x24" -nolisten tcp < /dev/null > "$dir/xvfb.log" 2>&1 &
  xpid=$!
  for ((i = 0; i < 100; i++)); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  [ -e "/tmp/.X11-unix/X$n" ] || { echo "record-corpus: Xvfb :$n did not start for $name" >&2; kill "$xpid" 2> /dev/null; return 1; }
  local rc=0
  ( export DISPLAY=:$n HOME=$dir XDG_CONFIG_HOME=$dir/config
    "scene_${name%-*}" "$dir" "$w" "$h" && wait "$(cat "$dir/grab.pid")" ) || rc=$?
  local p
  while read -r p; do kill "$p" 2> /dev/null || true; done < "$dir/pids"
  sleep 0.5
  kill "$xpid" 2> /dev/null || true
  wait "$xpid" 2> /dev/null || true
  local size=$((w * h * 3 * frames))
  if [ $rc -eq 0 ] && [ -f "$dir/grab.bgr" ] && [ "$(stat -c %s "$dir/grab.bgr")" -eq $size ]; then
    mkdir -p "$cache"
    mv "$dir/grab.bgr" "$cache/$name.bgr.part" && mv "$cache/$name.bgr.part" "$cache/$name.bgr"
    echo "$w $h $frames" > "$cache/$name.meta"
    rm -rf "$dir"
  else
    echo "record-corpus: recording $name failed (rc $rc; logs in $dir)" >&2
    return 1
  fi
}

force=0
[ "${1:-}" = --force ] && force=1
pids=()
index=0
for r in "${recordings[@]}"; do
  read -r name w h <<< "$r"
  index=$((index + 1))
  if [ $force = 1 ] || [ ! -f "$cache/$name.meta" ] || [ ! -f "$cache/$name.bgr" ]; then
    echo "record-corpus: recording $name (${w}x$h, $frames frames at $fps fps) into $cache" >&2
    record "$name" "$w" "$h" "$index" & pids+=($!)
  fi
done
failed=0
for p in "${pids[@]}"; do wait "$p" || failed=1; done
for r in "${recordings[@]}"; do
  read -r name w h <<< "$r"
  [ -f "$cache/$name.meta" ] && echo "$name $(cat "$cache/$name.meta") $cache/$name.bgr"
done
exit $failed
