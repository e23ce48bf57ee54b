#!/usr/bin/env bash
# The presenter on a real Wayland compositor: weston, nested in Xvfb (its X11 backend gives it
# a pointer that xdotool drives). A drag on the caption and one on the bottom right corner go
# through the window system's move and size loops while the compositor moves and sizes the
# window. Fails, never skips, when a tool is missing. Runs on the shared set-up of
# platform/testing/xsession.sh.
#   wayland.sh <smoke_app>
set -u
source "$(dirname "$0")/../../../testing/xsession.sh"

app=${1:?usage: wayland.sh <smoke_app>}
[ -x "$app" ] || fail "no program $app"
xs_need weston
XS_SCREEN=1100x800 xs_start
tmp=$xs_tmp

weston --backend=x11-backend.so --use-pixman --width=1000 --height=700 --socket=qv-wayland \
  --idle-time=0 --shell=desktop-shell.so >"$tmp/weston.log" 2>&1 &
xs_also_end $!
for _ in $(seq 1 100); do
  [ -S "$XDG_RUNTIME_DIR/qv-wayland" ] && break
  sleep 0.1
done
[ -S "$XDG_RUNTIME_DIR/qv-wayland" ] || fail "weston did not start: $(cat "$tmp/weston.log")"
output=$(timeout 10 xdotool search --sync --class '^Weston Compositor$' | head -1)
[ -n "$output" ] || fail "no weston window on the X server"
eval "$(xdotool getwindowgeometry --shell "$output")"
ox=$X oy=$Y

# The program sees Wayland only.
coproc APP {
  exec env -u DISPLAY WAYLAND_DISPLAY=qv-wayland QT_QPA_PLATFORM=wayland \
    QT_LOGGING_RULES='*.debug=false' QV_HEADLESS= "$app" 2>"$tmp/app.err"
}
app_pid=$APP_PID
xs_program_pid=$app_pid

ask() {
  echo "$1" >&"${APP[1]}" || fail "the program is gone (asked: $1): $(cat "$tmp/app.err")"
  local line
  IFS= read -t 20 -r line <&"${APP[0]}" || fail "no answer to '$1': $(cat "$tmp/app.err")"
  printf '%s' "$line"
}

# The pointer at output point (x, y), with a motion for the surface under it.
point() {
  xdotool mousemove $((ox + $1)) $((oy + $2)) mousemove_relative 1 0 mousemove_relative -- -1 0
  sleep 0.15
}

where=$(ask where) || exit 1
[ "${where%% *}" = where ] && [ "$where" != "where unmapped" ] || fail "window not mapped: $where"
sleep 0.5

# The compositor places the window where it likes and never says where: find it by moving
# the pointer over the output until the window sees it.
size=$(ask sizes) || exit 1
w0=${size##*size=}
w0=${w0%% *}
w=${w0%x*} h=${w0#*x}
last=$(ask pointer)
found=
for y in $(seq 60 100 680); do
  for x in $(seq 30 150 980); do
    point "$x" "$y"
    now=$(ask pointer)
    if [ "$now" != "$last" ]; then
      read -r _ lx ly <<<"$now"
      if [ "$lx" -ge 0 ] && [ "$ly" -ge 0 ] && [ "$lx" -lt "$w" ] && [ "$ly" -lt "$h" ]; then
        found="$((x - lx)) $((y - ly))"
        break 2
      fi
      last=$now
    fi
  done
done
[ -n "$found" ] || fail "the window is nowhere under the pointer ($w x $h)"
read -r wx wy <<<"$found"

# Origin (wx, wy) on the output is checked by the pointer's place in the window.
check_at() {  # output x y, expected window x y
  point "$1" "$2"
  local got
  got=$(ask pointer)
  read -r _ gx gy <<<"$got"
  local dx=$((gx - $3)) dy=$((gy - $4))
  [ "${dx#-}" -le 2 ] && [ "${dy#-}" -le 2 ] || fail "at $1,$2 the window has the pointer at $gx,$gy (wanted $3,$4)"
}
check_at $((wx + w / 2)) $((wy + h / 2)) $((w / 2)) $((h / 2))

# Drag the caption to put the window at (200, 150) on the output (or (320, 260) when it is
# near there already): the compositor moves it, and the corner has room to grow.
drag() {  # from output x y, by dx dy
  xdotool mousemove $((ox + $1)) $((oy + $2))
  sleep 0.2
  xdotool mousedown 1
  sleep 0.3
  for i in $(seq 1 10); do
    xdotool mousemove $((ox + $1 + $3 * i / 10)) $((oy + $2 + $4 * i / 10))
    sleep 0.05
  done
  sleep 0.2
  xdotool mouseup 1
  sleep 0.3
  xdotool mousemove_relative 1 0 mousemove_relative -- -1 0
  sleep 0.3
}
cx=$((w / 2)) cy=10
tx=200 ty=150
d=$((wx - tx)) e=$((wy - ty))
[ $((${d#-} + ${e#-})) -ge 80 ] || tx=320 ty=260
mx=$((tx - wx)) my=$((ty - wy))
drag $((wx + cx)) $((wy + cy)) $mx $my
sizes=$(ask sizes)
case "$sizes" in
  "sizes enter=1 exit=1 sizing=0 "*) ;;
  *) fail "after the move: $sizes" ;;
esac
wx=$((wx + mx)) wy=$((wy + my))
check_at $((wx + w / 2)) $((wy + h / 2)) $((w / 2)) $((h / 2))

# Drag the bottom right corner by (+60, +40): the compositor proposes the sizes, the window
# system's loop takes them through WM_SIZING (WMSZ_BOTTOMRIGHT is 8).
drag $((wx + w - 3)) $((wy + h - 3)) 60 40
sizes=$(ask sizes)
read -r _ enter exit sizing edge got _ <<<"$sizes"
[ "$enter $exit $edge" = "enter=2 exit=2 edge=8" ] || fail "after the size: $sizes"
[ "${sizing#sizing=}" -ge 1 ] || fail "no WM_SIZING: $sizes"
got=${got#size=}
gw=${got%x*} gh=${got#*x}
dw=$((gw - w - 60)) dh=$((gh - h - 40))
[ "${dw#-}" -le 3 ] && [ "${dh#-}" -le 3 ] || fail "size $gw x $gh (wanted about $((w + 60)) x $((h + 40)))"
check_at $((wx + gw - 20)) $((wy + gh - 20)) $((gw - 20)) $((gh - 20))

ask quit >/dev/null
wait "$app_pid" 2>/dev/null
xs_program_pid=""
echo "wayland ok"
echo "PASS"
