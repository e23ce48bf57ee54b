#!/usr/bin/env bash
# The program's whole start on a real X server (Xvfb), with folders of its own: the main
# window maps and is painted; closed from the desktop the program ends with 0, and its
# start-up log holds the start's lines in order from "Logging Initialised" to "Exiting Trevo
# normally". Started with a document it logs "Loading file >path<". A missing tool fails.
#   trevoapp_xvfb.sh <quorvane> <recording_maker>           the runs under their own xvfb-run
#   trevoapp_xvfb.sh --inner <quorvane> <recording_maker>   the runs, on the display given
set -u

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

if [ "${1:-}" != "--inner" ]; then
  program=${1:?usage: trevoapp_xvfb.sh <quorvane> <recording_maker>}
  maker=${2:?usage: trevoapp_xvfb.sh <quorvane> <recording_maker>}
  for tool in xvfb-run xauth Xvfb xdotool xwd python3; do
    command -v "$tool" >/dev/null ||
      fail "$tool is not installed (packages: xvfb xauth xdotool x11-apps python3)"
  done
  [ -x "$program" ] || fail "no program $program"
  [ -x "$maker" ] || fail "no program $maker"
  timeout -k 5 150 xvfb-run -a -s "-screen 0 1280x900x24 -nolisten tcp" \
    bash "$0" --inner "$program" "$maker" || fail "the runs"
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
export QT_QPA_PLATFORM=xcb QT_LOGGING_RULES='*.debug=false'
unset QV_HEADLESS ZELTRACE

# The share of screen pixels that are not black, in thousandths.
lit() {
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
lit = 0
for y in range(0, height, 4):
    row = pixels[y * line:y * line + width * 4]
    lit += sum(1 for x in range(0, width, 4) if row[4 * x:4 * x + 3] != b'\x00\x00\x00')
print(lit * 1000 // ((height // 4) * (width // 4)))
PY
}

# One run in fresh folders: start, wait for the painted main window, close it from the
# desktop, and check the exit status and the log. $1 names the run, the rest are arguments.
run() {
  local name=$1
  shift
  local home="$tmp/$name"
  export HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_DATA_HOME="$home/data"
  export XDG_CONFIG_HOME="$home/config" QUORVANE_MACHINE_DIR="$home/machine" TMPDIR="$home/tmp"
  mkdir -p "$home" "$home/tmp"
  mkdir -m 0700 "$XDG_RUNTIME_DIR"
  log="$QUORVANE_MACHINE_DIR/Morvelanthics/Quorvane9Reader/ZELTrevoBootLog1-Latest.txt"

  "$program" "$@" >"$home/program.out" 2>&1 &
  program_pid=$!
  timeout 30 xdotool search --sync --onlyvisible --name '^Quorvane$' >/dev/null ||
    fail "$name: the main window did not map: $(tail -5 "$home/program.out")"
  local painted=""
  for _ in $(seq 1 40); do
    kill -0 "$program_pid" 2>/dev/null || fail "$name: the program ended: $(tail -5 "$home/program.out")"
    if grep -q ': Main window shown$' "$log" 2>/dev/null && [ "$(lit || echo 0)" -ge 100 ]; then
      painted=yes
      break
    fi
    # A message box about a file's settings waits for its button.
    xdotool key Return 2>/dev/null
    sleep 0.5
  done
  [ -n "$painted" ] || fail "$name: the main window was not painted"

  local main
  main=$(xdotool search --onlyvisible --name '^Quorvane$' | head -1)
  xdotool windowactivate --sync "$main" 2>/dev/null
  xdotool key alt+F4 2>/dev/null
  for _ in $(seq 1 40); do
    kill -0 "$program_pid" 2>/dev/null || break
    xdotool key Return 2>/dev/null  # a question on the way out takes its default
    sleep 0.5
  done
  kill -0 "$program_pid" 2>/dev/null && fail "$name: the program did not close when asked"
  wait "$program_pid"
  local status=$?
  program_pid=""
  [ "$status" -eq 0 ] || fail "$name: the program ended with $status"

  # The start's lines, in this order, among the others.
  python3 - "$log" "$@" <<'PY' || fail "$name: the start-up log"
import sys
log = open(sys.argv[1], encoding='utf-8', errors='replace').read()
lines = [l.split(': ', 1)[1] if ': ' in l else l for l in log.splitlines()]
expected = ["Logging Initialised", "Member construction complete", "Extension manager created",
            "Class objects registered", "Added Menu entries", "Document manager created",
            "SplashText: Loading TREVO for Windows Extensions", "Finished Installing Extensions",
            "SplashText: Configuring TREVO"]
expected += ["Unloading extensions", "Exiting Trevo normally"]
at = 0
for want in expected:
    try:
        at = lines.index(want, at) + 1
    except ValueError:
        sys.exit("missing or out of order: %r\n%s" % (want, log))
# Between the start and the end, in the order the desktop gives: the first paint and the files.
begin, end = lines.index("SplashText: Configuring TREVO"), lines.index("Unloading extensions")
for want in ["Main window shown"] + ["Loading file >%s<" % f for f in sys.argv[2:]]:
    if want not in lines[begin:end]:
        sys.exit("missing during the run: %r\n%s" % (want, log))
PY
  echo "$name: shown, painted, closed with 0"
}

run plain
"$maker" "$tmp/fixture.zeltvo" || fail "no recording written"
run document "$tmp/fixture.zeltvo"
