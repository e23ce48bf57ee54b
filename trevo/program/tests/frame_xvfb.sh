#!/usr/bin/env bash
# The main frame on a real X server (Xvfb): a press on its toolbar strip and a drag move the
# frame; a drag on its top border makes it taller, by real pointer events. Fails, never
# skips, when a tool is missing.
#   frame_xvfb.sh <frame_probe>            the run under its own xvfb-run
#   frame_xvfb.sh --inner <frame_probe>    the run, on the display xvfb-run gave
set -u

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

if [ "${1:-}" != "--inner" ]; then
  probe=${1:?usage: frame_xvfb.sh <frame_probe>}
  for tool in xvfb-run xauth Xvfb xdotool; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (packages: xvfb xauth xdotool)"
  done
  [ -x "$probe" ] || fail "no program $probe"
  timeout 40 xvfb-run -a -s "-screen 0 1400x1000x24 -nolisten tcp" bash "$0" --inner "$probe" ||
    fail "the run"
  echo "PASS"
  exit 0
fi

probe=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export QT_QPA_PLATFORM=xcb QT_LOGGING_RULES='*.debug=false' HOME="$tmp"
unset QV_HEADLESS
coproc PROBE { exec "$probe" 2>"$tmp/probe.err"; }
probe_pid=$PROBE_PID

ask() {
  echo "$1" >&"${PROBE[1]}" || fail "the probe is gone: $(cat "$tmp/probe.err")"
  local line
  IFS= read -t 15 -r line <&"${PROBE[0]}" || fail "no answer to '$1': $(cat "$tmp/probe.err")"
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
echo "frame ok"
