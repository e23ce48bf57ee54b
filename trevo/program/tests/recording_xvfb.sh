#!/usr/bin/env bash
# The program on a real X server (Xvfb) opens a saved recording named on its command line and
# shows it in a view: the MDI client's bare background gives way to the view's white. Then the
# program closes when asked to, within a bound; it is killed, and the test fails, if it does
# not. Skips (77) when a tool is missing.
#   recording_xvfb.sh <quorvane> <recording_maker>           the run under its own xvfb-run
#   recording_xvfb.sh --inner <quorvane> <recording_maker>   the run, on the display xvfb-run gave
set -u

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

if [ "${1:-}" != "--inner" ]; then
  program=${1:?usage: recording_xvfb.sh <quorvane> <recording_maker>}
  maker=${2:?usage: recording_xvfb.sh <quorvane> <recording_maker>}
  for tool in xvfb-run xauth Xvfb xdotool xwd python3; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIP: $tool is not installed (packages: xvfb xauth xdotool x11-apps python3)"
      exit 77
    fi
  done
  [ -x "$program" ] || fail "no program $program"
  [ -x "$maker" ] || fail "no program $maker"
  timeout -k 5 90 xvfb-run -a -s "-screen 0 1280x900x24 -nolisten tcp" \
    bash "$0" --inner "$program" "$maker" || fail "the run"
  echo "PASS"
  exit 0
fi

program=$2
maker=$3
tmp=$(mktemp -d)
program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill -9 "$program_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
export QT_QPA_PLATFORM=xcb QT_LOGGING_RULES='*.debug=false' HOME="$tmp/home"
# A runtime folder of its own: another run of the program is no first instance for this one.
export XDG_RUNTIME_DIR="$tmp/run" XDG_DATA_HOME="$tmp/home/data" XDG_CONFIG_HOME="$tmp/home/config"
unset QV_HEADLESS ZELTRACE
mkdir -p "$HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
"$maker" "$tmp/small.zeltvo" || fail "no recording written"

"$program" "$tmp/small.zeltvo" >"$tmp/program.out" 2>&1 &
program_pid=$!

# The share of pure white pixels on the screen, in thousandths.
white() {
  xwd -root -silent >"$tmp/screen.xwd" 2>/dev/null || return 1
  python3 - "$tmp/screen.xwd" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
header = struct.unpack('>25I', data[:100])
size, width, height, bpp, line, colours = header[0], header[4], header[5], header[11], header[12], header[19]
if bpp != 32:
    print(0)
    sys.exit()
pixels = data[size + colours * 12:]
white = 0
for y in range(0, height, 4):
    row = pixels[y * line:y * line + width * 4]
    white += sum(1 for x in range(0, width, 4) if row[4 * x:4 * x + 3] == b'\xff\xff\xff')
print(white * 1000 // ((height // 4) * (width // 4)))
PY
}

timeout 20 xdotool search --sync --name '^Quorvane$' >/dev/null || fail "no main window"
shown=""
for _ in $(seq 1 40); do
  kill -0 "$program_pid" 2>/dev/null || fail "the program ended: $(tail -5 "$tmp/program.out")"
  share=$(white) || share=0
  # The view covers well over a tenth of the screen; a message box alone does not.
  if [ "$share" -ge 150 ]; then
    shown=yes
    break
  fi
  # A message box about the file's settings waits for its button.
  xdotool key Return 2>/dev/null
  sleep 0.5
done
[ -n "$shown" ] || fail "no view shows the recording (white share ${share}/1000)"

# Asked to close with Alt+F4, the program ends on its own.
main=$(xdotool search --name '^Quorvane$' | head -1)
xdotool windowactivate --sync "$main" 2>/dev/null
xdotool key alt+F4 2>/dev/null
for _ in $(seq 1 30); do
  kill -0 "$program_pid" 2>/dev/null || break
  # A question on the way out takes its default answer.
  xdotool key Return 2>/dev/null
  sleep 0.5
done
if kill -0 "$program_pid" 2>/dev/null; then
  fail "the program did not close when asked"
fi
wait "$program_pid" 2>/dev/null
status=$?
program_pid=""
[ "$status" -eq 0 ] || fail "the program ended with $status"
echo "recording shown"
