#!/usr/bin/env bash
# The program's whole start on a real X server (Xvfb), with folders of its own: the main
# window maps and is painted; closed from the desktop the program ends with 0, and its
# start-up log holds the start's lines in order from "Logging Initialised" to "Exiting Trevo
# normally". Started with a document it logs "Loading file >path<". A missing tool fails.
# Runs on the shared set-up of xsession.sh, each run in folders of its own.
#   trevoapp_xvfb.sh <quorvane> <recording_maker>
set -u
program=${1:?usage: trevoapp_xvfb.sh <quorvane> <recording_maker>}
maker=${2:?usage: trevoapp_xvfb.sh <quorvane> <recording_maker>}
export QV_PROGRAM=$(realpath "$program")
maker=$(realpath "$maker")
source "$(dirname "$0")/xsession.sh"
[ -x "$QV_PROGRAM" ] || fail "no program $QV_PROGRAM"
[ -x "$maker" ] || fail "no program $maker"
xs_start

# The share of screen pixels that are not black, in thousandths.
lit() {
  xwd -root -silent >"$xs_tmp/screen.xwd" 2>/dev/null || return 1
  python3 - "$xs_tmp/screen.xwd" <<'PY'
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
  local home="$xs_tmp/$name"
  export HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_DATA_HOME="$home/data"
  export XDG_CONFIG_HOME="$home/config" XDG_STATE_HOME="$home/state"
  export XDG_CACHE_HOME="$home/cache" TMPDIR="$home/tmp"
  mkdir -p "$home" "$home/tmp"
  mkdir -m 0700 "$XDG_RUNTIME_DIR"

  # Maps the main window and waits for its "Main window shown".
  xs_program "$@"
  local painted=""
  for _ in $(seq 1 40); do
    kill -0 "$xs_program_pid" 2>/dev/null || fail "$name: the program ended"
    if [ "$(lit || echo 0)" -ge 100 ]; then
      painted=yes
      break
    fi
    # A message box about a file's settings waits for its button.
    xdotool key Return 2>/dev/null
    sleep 0.5
  done
  [ -n "$painted" ] || fail "$name: the main window was not painted"

  xdotool windowactivate --sync "$xs_main" 2>/dev/null
  xdotool key alt+F4 2>/dev/null
  for _ in $(seq 1 40); do
    kill -0 "$xs_program_pid" 2>/dev/null || break
    xdotool key Return 2>/dev/null  # a question on the way out takes its default
    sleep 0.5
  done
  local status
  xs_wait_exit 20 || fail "$name: the program did not close when asked"
  status=$xs_status
  [ "$status" -eq 0 ] || fail "$name: the program ended with $status"
  local log
  log=$(ls "$XDG_STATE_HOME"/Quorvane/*/*/ZELTrevoBootLog1-Latest.txt 2>/dev/null | head -1)
  [ -n "$log" ] || fail "$name: no start-up log"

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
"$maker" "$xs_tmp/docs/fixture.zeltvo" || fail "no recording written"
run document "$xs_tmp/docs/fixture.zeltvo"
echo "PASS"
