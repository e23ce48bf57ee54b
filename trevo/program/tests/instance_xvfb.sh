#!/usr/bin/env bash
# One instance per account on a real X server (Xvfb): with a first instance up, a second one
# started with two documents hands them over and ends with 0 without a window of its own, and
# the first logs "Loading file >path<" for each; a second one with a missing file names it and
# ends with 1; "/convert" runs alongside. Then the first closes when asked and ends with 0.
# Skips (77) when a tool is missing.
#   instance_xvfb.sh <quorvane> <recording_maker>           the run under its own xvfb-run
#   instance_xvfb.sh --inner <quorvane> <recording_maker>   the run, on the display xvfb-run gave
set -u

fail() {
  echo "FAIL: $*" >&2
  [ -n "${tmp:-}" ] && [ -f "$tmp/first.out" ] && tail -20 "$tmp/first.out" >&2
  exit 1
}

if [ "${1:-}" != "--inner" ]; then
  program=${1:?usage: instance_xvfb.sh <quorvane> <recording_maker>}
  maker=${2:?usage: instance_xvfb.sh <quorvane> <recording_maker>}
  for tool in xvfb-run xauth Xvfb xdotool; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIP: $tool is not installed (packages: xvfb xauth xdotool)"
      exit 77
    fi
  done
  [ -x "$program" ] || fail "no program $program"
  [ -x "$maker" ] || fail "no program $maker"
  timeout -k 5 150 xvfb-run -a -s "-screen 0 1280x900x24 -nolisten tcp" \
    bash "$0" --inner "$program" "$maker" || fail "the run"
  echo "PASS"
  exit 0
fi

program=$(realpath "$2")
maker=$(realpath "$3")
tmp=$(mktemp -d)
first_pid=""
helper_pid=""
cleanup() {
  [ -n "$first_pid" ] && kill -9 "$first_pid" 2>/dev/null
  [ -n "$helper_pid" ] && kill "$helper_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
export QT_QPA_PLATFORM=xcb QT_LOGGING_RULES='*.debug=false' HOME="$tmp/home"
export XDG_RUNTIME_DIR="$tmp/run" XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config"
export QUORVANE_MACHINE_DIR="$tmp/machine"
unset QV_HEADLESS ZELTRACE
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$QUORVANE_MACHINE_DIR"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
mkdir -p "$tmp/docs"
"$maker" "$tmp/docs/one.zeltvo" || fail "no recording written"
cp "$tmp/docs/one.zeltvo" "$tmp/docs/two words.zeltvo"

"$program" >"$tmp/first.out" 2>&1 &
first_pid=$!
timeout 30 xdotool search --sync --name '^Quorvane$' >/dev/null || fail "no main window"
windows() { xdotool search --onlyvisible --name '^Quorvane$' 2>/dev/null | wc -l; }
[ "$(windows)" -eq 1 ] || fail "more than one main window at the start"

# Boxes about a file's settings wait for their button while documents open.
(while true; do xdotool key Return 2>/dev/null; sleep 0.5; done) &
helper_pid=$!

log() { cat "$QUORVANE_MACHINE_DIR"/*/*/ZELTrevoBootLog1-Latest.txt 2>/dev/null; }

(cd "$tmp/docs" && timeout 60 "$program" one.zeltvo "$tmp/docs/two words.zeltvo") \
  >"$tmp/second.out" 2>&1
status=$?
[ "$status" -eq 0 ] || fail "the second instance ended with $status: $(cat "$tmp/second.out")"
log | grep -qF "Loading file >$tmp/docs/one.zeltvo<" || fail "the first did not load one.zeltvo"
log | grep -qF "Loading file >$tmp/docs/two words.zeltvo<" || fail "the first did not load two words"
[ "$(windows)" -eq 1 ] || fail "the second instance showed a window"

timeout 60 "$program" "$tmp/docs/missing.zeltvo" >"$tmp/third.out" 2>&1
status=$?
[ "$status" -eq 1 ] || fail "a missing file ended the second instance with $status"
grep -qF "missing.zeltvo" "$tmp/third.out" || fail "the missing file was not named"

# A conversion run skips the single-instance check: it hands nothing over.
timeout 60 "$program" /convert "$tmp/docs/one.zeltvo" "$tmp/docs/out.zeltvo" >"$tmp/convert.out" 2>&1
grep -q "not opened by the running instance" "$tmp/convert.out" && fail "/convert handed over"
kill -0 "$first_pid" 2>/dev/null || fail "the first instance ended"

kill "$helper_pid" 2>/dev/null
helper_pid=""
# Asked to close with Alt+F4, the first ends with 0.
main=$(xdotool search --name '^Quorvane$' | head -1)
xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main" 2>/dev/null
xdotool key alt+F4 2>/dev/null
for _ in $(seq 1 30); do
  kill -0 "$first_pid" 2>/dev/null || break
  xdotool key Return 2>/dev/null
  sleep 0.5
done
kill -0 "$first_pid" 2>/dev/null && fail "the first instance did not close when asked"
wait "$first_pid"
status=$?
first_pid=""
[ "$status" -eq 0 ] || fail "the first instance ended with $status"
echo "hand-off done"
