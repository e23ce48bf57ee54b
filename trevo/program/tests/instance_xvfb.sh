#!/usr/bin/env bash
# One instance per account on a real X server (Xvfb): with a first instance up, a second one
# started with two documents hands them over and ends with 0 without a window of its own, and
# the first logs "Loading file >path<" for each; a second one with a missing file names it and
# ends with 1; "/convert" runs alongside. Then the first closes when asked and ends with 0.
# Skips (77) when a tool is missing. Runs on the shared set-up of xsession.sh.
#   instance_xvfb.sh <quorvane> <recording_maker>
set -u
program=${1:?usage: instance_xvfb.sh <quorvane> <recording_maker>}
maker=${2:?usage: instance_xvfb.sh <quorvane> <recording_maker>}
for tool in Xvfb xdotool xwd python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (packages: xvfb xdotool x11-apps python3)"
    exit 77
  fi
done
export QV_PROGRAM=$(realpath "$program")
program=$QV_PROGRAM
maker=$(realpath "$maker")
source "$(dirname "$0")/xsession.sh"
[ -x "$program" ] || fail "no program $program"
[ -x "$maker" ] || fail "no program $maker"
xs_start
tmp=$xs_tmp
helper_pid=""
# The key helper goes with the run, also when it fails.
trap '[ -n "$helper_pid" ] && kill "$helper_pid" 2>/dev/null; xs_cleanup' EXIT
"$maker" "$tmp/docs/one.zeltvo" || fail "no recording written"
cp "$tmp/docs/one.zeltvo" "$tmp/docs/two words.zeltvo"

xs_program
first_pid=$xs_program_pid
windows() { xs_search --onlyvisible --name '^Quorvane$' | wc -l; }
[ "$(windows)" -eq 1 ] || fail "more than one main window at the start"

# Boxes about a file's settings wait for their button while documents open.
(while true; do xdotool key Return 2>/dev/null; sleep 0.5; done) &
helper_pid=$!

(cd "$tmp/docs" && timeout 60 "$program" one.zeltvo "$tmp/docs/two words.zeltvo") \
  >"$tmp/second.out" 2>&1
status=$?
[ "$status" -eq 0 ] || fail "the second instance ended with $status: $(cat "$tmp/second.out")"
xs_log | grep -qF "Loading file >$tmp/docs/one.zeltvo<" || fail "the first did not load one.zeltvo"
xs_log | grep -qF "Loading file >$tmp/docs/two words.zeltvo<" || fail "the first did not load two words"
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
xdotool windowactivate --sync "$xs_main" 2>/dev/null || xdotool windowfocus --sync "$xs_main" 2>/dev/null
xdotool key alt+F4 2>/dev/null
for _ in $(seq 1 30); do
  kill -0 "$first_pid" 2>/dev/null || break
  xdotool key Return 2>/dev/null
  sleep 0.5
done
xs_wait_exit 20 || fail "the first instance did not close when asked"
status=$xs_status
[ "$status" -eq 0 ] || fail "the first instance ended with $status"
echo "PASS: hand-off done"
