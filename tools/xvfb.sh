# Sourced: xvfb_start picks a free display number, starts Xvfb on it and exports DISPLAY and XVFB_PID.
xvfb_start() {
  local n=$(( 100 + ($$ % 800) ))
  local i
  for i in $(seq 0 200); do
    local d=$(( n + i ))
    [ -e /tmp/.X11-unix/X$d ] || [ -e /tmp/.X$d-lock ] && continue
    setsid -f Xvfb :$d -screen 0 ${TESK_SCREEN:-1920x1200x24} -nolisten tcp </dev/null >/tmp/xvfb-$d.log 2>&1
    local t
    for t in $(seq 1 100); do
      [ -e /tmp/.X11-unix/X$d ] && break
      sleep 0.05
    done
    [ -e /tmp/.X11-unix/X$d ] || continue
    XVFB_PID=$(cat /tmp/.X$d-lock 2>/dev/null | tr -d ' ')
    export DISPLAY=:$d XVFB_PID
    return 0
  done
  echo "xvfb: no free display" >&2
  return 1
}
