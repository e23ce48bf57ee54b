#!/usr/bin/env bash
# The main frame on a real X server (Xvfb): a press on its toolbar strip and a drag move the
# frame; a drag on its top border makes it taller, by real pointer events. Fails, never
# skips, when a tool is missing. Runs on the shared set-up of xsession.sh.
#   frame_xvfb.sh <frame_probe>
set -u

probe=${1:?usage: frame_xvfb.sh <frame_probe>}
probe=$(realpath "$probe")
source "$(dirname "$0")/xsession.sh"
[ -x "$probe" ] || fail "no program $probe"
xs_start
coproc PROBE { exec "$probe" 2>"$xs_tmp/probe.err"; }
probe_pid=$PROBE_PID
# The probe goes with the run, also when it fails.
trap 'kill "$probe_pid" 2>/dev/null; xs_cleanup' EXIT

ask() {
  echo "$1" >&"${PROBE[1]}" || fail "the probe is gone: $(cat "$xs_tmp/probe.err")"
  local line
  IFS= read -t 15 -r line <&"${PROBE[0]}" || fail "no answer to '$1': $(cat "$xs_tmp/probe.err")"
  printf '%s' "$line"
}

# Asks until the frame's rectangle satisfies the test given (a drag takes its time).
wait_for() {
  for _ in $(seq 1 50); do
    read -r _ left top right bottom strip <<<"$(ask where)"
    if eval "$1"; then return 0; fi
    sleep 0.1
  done
  fail "$2: $left $top $right $bottom"
}

timeout 10 xdotool search --sync --name '^QvFrameProbe$' >/dev/null || fail "no X window"
sleep 0.5
read -r word left top right bottom strip <<<"$(ask where)"
[ "$word" = where ] || fail "no rectangle: $word"

# The strip's empty middle is the caption: a drag moves the frame.
x=$(((left + right) / 2)) y=$((top + strip / 2))
xdotool mousemove "$x" "$y" mousedown 1 mousemove $((x + 20)) $((y + 10)) sleep 0.1 \
  mousemove $((x + 60)) $((y + 40)) sleep 0.1 mouseup 1
wait_for '[ "$left" -ge 240 ] && [ "$top" -ge 170 ]' "not moved by the strip"
moved_left=$left moved_top=$top moved_bottom=$bottom

# The top border: a drag upwards makes the frame taller, its bottom staying.
x=$(((left + right) / 2)) y=$((top + 2))
xdotool mousemove "$x" "$y" mousedown 1 mousemove "$x" $((y - 20)) sleep 0.1 \
  mousemove "$x" $((y - 50)) sleep 0.1 mouseup 1
wait_for '[ "$top" -le $((moved_top - 30)) ] && [ "$bottom" -eq "$moved_bottom" ]' \
  "not sized by the top border"

ask quit >/dev/null
wait "$probe_pid" 2>/dev/null
echo "PASS: frame ok"
