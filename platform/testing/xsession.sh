# The set-up the desktop tests share, sourced by them: a virtual X server on a display number
# of its own, optionally a window manager on it, fresh account folders in a temporary folder,
# and what a user looks at (windows by name, the screen's pixels, keys and clicks).
#   source xsession.sh; xs_need TOOL...; xs_start [--wm]; xs_also_end PID; ...
# Every function fails the test (exit 1) with a message; the exit trap ends what it started
# (and the processes handed to xs_also_end). XS_SCREEN sets the screen size (1280x900).

xs_tmp=""
xs_xvfb_pid=""
xs_wm_pid=""
xs_program_pid=""
xs_also_pids=""
xs_with_wm=""

fail() {
  echo "FAIL: $*" >&2
  if [ -n "$xs_tmp" ] && [ -f "$xs_tmp/program.out" ]; then
    echo "--- the program's output:" >&2
    tail -20 "$xs_tmp/program.out" >&2
  fi
  if [ -n "$xs_tmp" ] && [ -n "${QV_XS_KEEP:-}" ]; then
    # Once: a grab that fails calls this again.
    local keep=$QV_XS_KEEP
    unset QV_XS_KEEP
    xs_shot "$keep/failed.png" 2>/dev/null
  fi
  exit 1
}

xs_cleanup() {
  [ -n "$xs_program_pid" ] && kill -9 "$xs_program_pid" 2>/dev/null
  local pid
  for pid in $xs_also_pids; do kill "$pid" 2>/dev/null; done
  [ -n "$xs_wm_pid" ] && kill "$xs_wm_pid" 2>/dev/null
  [ -n "$xs_xvfb_pid" ] && kill "$xs_xvfb_pid" 2>/dev/null
  [ -n "$xs_tmp" ] && rm -rf "$xs_tmp"
}

# A process of the test's own that the exit trap ends before the X server.
xs_also_end() { xs_also_pids="$xs_also_pids $1"; }

# Fails when a tool is missing, naming the packages that bring them.
xs_need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (see scripts/packages/presenter.txt)"
  done
}

# Starts Xvfb on a free display (it picks the number), with --wm a window manager, and points
# the account's folders at a new temporary folder.
xs_start() {
  xs_need Xvfb xdotool xwd python3
  xs_tmp=$(mktemp -d)
  trap xs_cleanup EXIT
  xs_server || fail "Xvfb did not start: $(cat "$xs_tmp/xvfb.err")"
  export QT_QPA_PLATFORM=xcb QT_LOGGING_RULES='*.debug=false' HOME="$xs_tmp/home"
  export XDG_RUNTIME_DIR="$xs_tmp/run" XDG_DATA_HOME="$xs_tmp/home/data"
  export XDG_CONFIG_HOME="$xs_tmp/home/config" XDG_STATE_HOME="$xs_tmp/home/state"
  export XDG_CACHE_HOME="$xs_tmp/home/cache" TMPDIR="$xs_tmp/tmp"
  unset QV_HEADLESS ZELTRACE QUORVANE_MACHINE_DIR
  mkdir -p "$HOME" "$TMPDIR" "$xs_tmp/docs"
  mkdir -m 0700 "$XDG_RUNTIME_DIR"
  xs_with_wm=""
  if [ "${1:-}" = "--wm" ]; then
    xs_need openbox
    xs_need xprop
    xs_with_wm=yes
    xs_wm
  fi
}

# The X server: Xvfb on a display it picks, DISPLAY pointing at it. -noreset keeps it as it is
# when its last client goes (between two runs of a program).
xs_server() {
  local fd_file="$xs_tmp/display"
  rm -f "$fd_file"
  Xvfb -displayfd 5 -screen 0 "${XS_SCREEN:-1280x900}x24" -nolisten tcp -noreset \
    5>"$fd_file" 2>"$xs_tmp/xvfb.err" &
  xs_xvfb_pid=$!
  local _
  for _ in $(seq 1 400); do
    [ -s "$fd_file" ] && break
    sleep 0.05
  done
  [ -s "$fd_file" ] || return 1
  export DISPLAY=":$(head -1 "$fd_file")"
}

# The window manager. On a loaded machine it can fail to connect at its first try: it is
# started again while it is not up.
xs_wm() {
  local try _
  for try in 1 2 3; do
    openbox --sm-disable >"$xs_tmp/wm.out" 2>&1 &
    xs_wm_pid=$!
    # The window manager is up once it names its check window on the root.
    for _ in $(seq 1 400); do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && return 0
      kill -0 "$xs_wm_pid" 2>/dev/null || break
      sleep 0.05
    done
    kill "$xs_wm_pid" 2>/dev/null
    wait "$xs_wm_pid" 2>/dev/null
    sleep 0.5
  done
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" ||
    fail "the window manager did not start: $(cat "$xs_tmp/wm.out")"
}

# Whether the X server answers a client.
xs_server_up() { xdotool getdisplaygeometry >/dev/null 2>&1; }

# After a program could not connect to the X server: says on stderr what became of the server
# and, when it no longer answers (ended, or up with its socket gone), starts a new one (and the
# window manager) in its place, for the test to go on with. A server that still answers is kept
# (the program is then only started again).
xs_server_again() {
  local old=$DISPLAY state
  if xs_server_up; then
    echo "note: the X server on $old answers; its socket: $(ls -l "/tmp/.X11-unix/X${old#:}" 2>&1)" >&2
    return 0
  fi
  if kill -0 "$xs_xvfb_pid" 2>/dev/null; then
    state="is up (pid $xs_xvfb_pid) but refuses clients; its socket: $(ls -l "/tmp/.X11-unix/X${old#:}" 2>&1)"
    kill "$xs_xvfb_pid" 2>/dev/null
  else
    wait "$xs_xvfb_pid" 2>/dev/null
    state="ended with status $?"
  fi
  echo "note: the X server on $old $state; its output: $(tail -5 "$xs_tmp/xvfb.err")" >&2
  [ -n "$xs_wm_pid" ] && kill "$xs_wm_pid" 2>/dev/null
  xs_server || fail "Xvfb did not start again: $(cat "$xs_tmp/xvfb.err")"
  echo "note: a new X server on $DISPLAY" >&2
  [ -n "$xs_with_wm" ] && xs_wm
  return 0
}

# Runs an X client (its output goes out once it succeeds). xwd and xdotool walk the windows on
# the screen and give up when one of them goes away meanwhile (a menu closing, a window
# destroyed): such a client is run again. Its errors stay in $xs_tmp/x.err.
xs_x() {
  local _
  for _ in 1 2 3 4 5 6 7 8; do
    if "$@" >"$xs_tmp/x.out" 2>"$xs_tmp/x.err"; then
      cat "$xs_tmp/x.out"
      return 0
    fi
    grep -q BadWindow "$xs_tmp/x.err" || return 1
    sleep 0.05
  done
  return 1
}

# xdotool search with the arguments given: prints the windows found, fails when there are none.
xs_search() { xs_x xdotool search "$@"; }

# Waits up to $2 seconds (10) for a visible window whose name matches $1; prints its id.
xs_window() {
  local id _
  for _ in $(seq 1 $((${2:-10} * 10))); do
    id=$(xs_search --onlyvisible --name "$1" | tail -1)
    [ -n "$id" ] && echo "$id" && return 0
    sleep 0.1
  done
  return 1
}

# Waits until no visible window matches $1 (up to $2 seconds, 10).
xs_gone() {
  local _
  for _ in $(seq 1 $((${2:-10} * 10))); do
    xs_search --onlyvisible --name "$1" >/dev/null || return 0
    sleep 0.1
  done
  return 1
}

# Real key presses to the focused window, with a short pause after each.
xs_keys() {
  local k
  for k in "$@"; do
    xdotool key --clearmodifiers "$k"
    sleep 0.15
  done
}
xs_type() { xdotool type --delay 20 "$1"; sleep 0.1; }
xs_click() { xdotool mousemove "$1" "$2" click 1; sleep 0.2; }
xs_drag() {
  xdotool mousemove "$1" "$2" mousedown 1 sleep 0.1 mousemove $((($1 + $3) / 2)) "$4" \
    sleep 0.1 mousemove "$3" "$4" sleep 0.1 mouseup 1
  sleep 0.3
}

# A window's client rectangle as "x y w h" on the screen.
xs_geometry() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  echo "$X $Y $WIDTH $HEIGHT"
}

# The screen into $xs_tmp/screen.xwd.
xs_grab() {
  xs_capture "$xs_tmp/screen.xwd" || fail "no screen capture: $(head -2 "$xs_tmp/x.err")"
}

# Captures the root window to the dump $1 with 32-bit pixels, the layout every reader of a
# capture takes. Where the windows on the screen use more than one colormap (the program's
# windows have one of their own), xwd reads the screen window by window and writes 24-bit
# pixels, packed three bytes each in rows of the 32-bit stride: read as 32-bit pixels, the
# right part of the screen comes out black. Those are spread to 32 bits here.
xs_capture() {
  xs_x xwd -root -silent -out "$1" && xs_xwd32 "$1"
}
xs_xwd32() {
  python3 - "$1" <<'PY'
import struct, sys
path = sys.argv[1]
data = open(path, 'rb').read()
h = list(struct.unpack('>25I', data[:100]))
size, width, height, order, bpp, line, colours = h[0], h[4], h[5], h[7], h[11], h[12], h[19]
if h[2] != 2 or bpp != 24:
    sys.exit(0)  # ZPixmap of 32-bit pixels already, or nothing this can spread
start = size + colours * 12
pixels = data[start:]
if len(pixels) < line * height or line < width * 3:
    sys.exit(f"a dump of {len(pixels)} bytes for {height} rows of {line}")
out = bytearray(width * 4 * height)
# A pixel's three bytes keep their order; the fourth (unused) byte goes above them.
at = (0, 1, 2) if order == 0 else (1, 2, 3)
for y in range(height):
    row = pixels[y * line:y * line + width * 3]
    base = y * width * 4
    for k in range(3):
        out[base + at[k]:base + width * 4:4] = row[k::3]
h[8], h[10], h[11], h[12] = 32, 32, 32, width * 4
with open(path, 'wb') as f:
    f.write(struct.pack('>25I', *h) + data[100:start] + bytes(out))
PY
}

# The screen as a PNG (for a person looking at a failure; needs ImageMagick).
xs_shot() {
  xs_grab
  command -v convert >/dev/null && convert "xwd:$xs_tmp/screen.xwd" "$1"
}

# What a rectangle "x y w h" of the last grab holds: prints the shares, in thousandths, of
# its pixels (every second one each way) that are pure white, dark (red and green below 96: black, navy)
# and coloured (neither grey nor white), as "white dark coloured".
xs_probe() {
  python3 - "$xs_tmp/screen.xwd" "$@" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
h = struct.unpack('>25I', data[:100])
size, width, height, bpp, line, colours = h[0], h[4], h[5], h[11], h[12], h[19]
x, y, w, hh = (int(v) for v in sys.argv[2:6])
pixels = data[size + colours * 12:]
white = dark = coloured = total = 0
for yy in range(max(0, y), min(height, y + hh), 2):
    row = pixels[yy * line:(yy + 1) * line]
    for xx in range(max(0, x), min(width, x + w), 2):
        b, g, r = row[4 * xx], row[4 * xx + 1], row[4 * xx + 2]
        total += 1
        if r == 255 and g == 255 and b == 255:
            white += 1
        elif r < 96 and g < 96:
            dark += 1
        if max(r, g, b) - min(r, g, b) > 60:
            coloured += 1
t = total or 1
print(white * 1000 // t, dark * 1000 // t, coloured * 1000 // t)
PY
}

# The share, in thousandths, of a rectangle's pixels "x y w h" of the last grab (every second
# one each way) that have the colour "r g b" (0 to 255 each), as one number.
xs_colour_share() {
  python3 - "$xs_tmp/screen.xwd" "$@" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
h = struct.unpack('>25I', data[:100])
size, width, height, line, colours = h[0], h[4], h[5], h[12], h[19]
x, y, w, hh, r0, g0, b0 = (int(v) for v in sys.argv[2:9])
pixels = data[size + colours * 12:]
hits = total = 0
for yy in range(max(0, y), min(height, y + hh), 2):
    row = pixels[yy * line:(yy + 1) * line]
    for xx in range(max(0, x), min(width, x + w), 2):
        b, g, r = row[4 * xx], row[4 * xx + 1], row[4 * xx + 2]
        total += 1
        hits += (r, g, b) == (r0, g0, b0)
print(hits * 1000 // (total or 1))
PY
}


# Whether a window is shown as a user sees it, waiting up to $3 seconds (10) for it: mapped
# with its client area inside the screen, with an owner window $2 centred on it (a window
# that cannot be centred there is pushed inside the screen instead), and drawn on the screen:
# the capture of the root window cropped to it is not one colour and not mostly black, holds
# dark text pixels (40 of those looked at, every second one each way) and at least two light
# colours of controls (faces, fields, edges). Fails (status 1) with the reason of the last
# look in $xs_why.
xs_drawn() {
  local id=$1 owner=${2:-} until=$((SECONDS + ${3:-10}))
  while :; do
    xs_drawn_once "$id" "$owner" && return 0
    [ "$SECONDS" -lt "$until" ] || return 1
    sleep 0.2
  done
}
xs_drawn_once() {
  local id=$1 owner=${2:-} x y w h ox=0 oy=0 ow=0 oh=0
  xs_why="not mapped"
  read -r x y w h <<<"$(xs_x xdotool getwindowgeometry --shell "$id" |
    awk -F= '{v[$1]=$2} END {print v["X"], v["Y"], v["WIDTH"], v["HEIGHT"]}')"
  [ -n "$h" ] || return 1
  if [ -n "$owner" ]; then
    read -r ox oy ow oh <<<"$(xs_x xdotool getwindowgeometry --shell "$owner" |
      awk -F= '{v[$1]=$2} END {print v["X"], v["Y"], v["WIDTH"], v["HEIGHT"]}')"
    [ -n "$oh" ] || { xs_why="its owner $owner is not mapped"; return 1; }
  fi
  xs_capture "$xs_tmp/drawn.xwd" || { xs_why="no screen capture"; return 1; }
  xs_why=$(python3 - "$xs_tmp/drawn.xwd" "$x" "$y" "$w" "$h" "$ox" "$oy" "$ow" "$oh" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
head = struct.unpack('>25I', data[:100])
size, sw, sh, line, colours = head[0], head[4], head[5], head[12], head[19]
x, y, w, h, ox, oy, ow, oh = (int(v) for v in sys.argv[2:10])
def done(why):
    print(why)
    sys.exit(0)
if w < 8 or h < 8:
    done(f"mapped at {x},{y} only {w}x{h}")
if x < 0 or y < 0 or x + w > sw or y + h > sh:
    done(f"mapped at {x},{y} {w}x{h}, not inside the {sw}x{sh} screen")
if ow:
    # Centred on the owner, or, where that is not inside the screen, pushed inside it.
    for at, size_, o, osize, screen in ((x, w, ox, ow, sw), (y, h, oy, oh, sh)):
        want = o + (osize - size_) // 2
        want = max(0, min(want, screen - size_))
        if abs(at - want) > 40:
            done(f"at {x},{y} {w}x{h}, not centred on its owner at {ox},{oy} {ow}x{oh}")
pixels = data[size + colours * 12:]
counts = {}
total = dark = black = 0
for yy in range(y, y + h, 2):
    row = pixels[yy * line:(yy + 1) * line]
    for xx in range(x, x + w, 2):
        b, g, r = row[4 * xx], row[4 * xx + 1], row[4 * xx + 2]
        total += 1
        counts[(r, g, b)] = counts.get((r, g, b), 0) + 1
        if max(r, g, b) < 100:
            dark += 1
            if max(r, g, b) < 24:
                black += 1
top = max(counts.values())
lights = [c for c, n in counts.items() if min(c) >= 150 and n * 1000 >= 5 * total]
where = f"at {x},{y} {w}x{h}"
if top * 1000 >= 970 * total:
    done(f"drawn in one colour {max(counts, key=counts.get)} {where}")
if black * 2 >= total:
    done(f"black: {black * 1000 // total} of 1000 pixels {where}")
# Text is a few pixels however large the window: a count, not a share.
if dark < 40:
    done(f"shows no text: {dark} of its {total} pixels looked at are dark {where}")
if len(lights) < 2:
    done(f"shows no controls: {len(lights)} light colours of 5 in 1000 pixels or more {where}")
PY
)
  [ -z "$xs_why" ]
}
