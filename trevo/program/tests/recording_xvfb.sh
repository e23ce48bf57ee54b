#!/usr/bin/env bash
# The program on a real X server (Xvfb) opens a saved recording named on its command line and
# shows it in a view: the MDI client's bare background gives way to the view's white. Then the
# program closes when asked to, within a bound; it is killed, and the test fails, if it does
# not. Skips (77) when a tool is missing. Runs on the shared set-up of xsession.sh.
#   recording_xvfb.sh <quorvane> <recording_maker>
set -u
program=${1:?usage: recording_xvfb.sh <quorvane> <recording_maker>}
maker=${2:?usage: recording_xvfb.sh <quorvane> <recording_maker>}
for tool in Xvfb xdotool xwd python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (packages: xvfb xdotool x11-apps python3)"
    exit 77
  fi
done
export QV_PROGRAM=$(realpath "$program")
maker=$(realpath "$maker")
source "$(dirname "$0")/xsession.sh"
[ -x "$QV_PROGRAM" ] || fail "no program $QV_PROGRAM"
[ -x "$maker" ] || fail "no program $maker"
xs_start
"$maker" "$xs_tmp/docs/small.zeltvo" || fail "no recording written"
xs_program "$xs_tmp/docs/small.zeltvo"

shown=""
share=0
for _ in $(seq 1 40); do
  kill -0 "$xs_program_pid" 2>/dev/null || fail "the program ended"
  xs_grab
  read -r share _ <<<"$(xs_probe 0 0 1280 900)"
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
xdotool windowactivate --sync "$xs_main" 2>/dev/null
xdotool key alt+F4 2>/dev/null
for _ in $(seq 1 30); do
  kill -0 "$xs_program_pid" 2>/dev/null || break
  # A question on the way out takes its default answer.
  xdotool key Return 2>/dev/null
  sleep 0.5
done
xs_wait_exit 20 || fail "the program did not close when asked"
status=$xs_status
[ "$status" -eq 0 ] || fail "the program ended with $status"
echo "PASS: recording shown"
