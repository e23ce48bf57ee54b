#!/usr/bin/env bash
# The program without a display, in a test mode: it ends with 0, and Qt takes its main thread
# for the application's (the instance listener's thread, started before any Qt object, would
# otherwise be taken, and Qt warns that the application was not made on its main thread).
#   headless_run.sh <quorvane>
set -u
program=${1:?usage: headless_run.sh <quorvane>}
fail() {
  echo "FAIL: $*" >&2
  [ -f "$tmp/out" ] && tail -20 "$tmp/out" >&2
  exit 1
}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/home" "$tmp/tmp" && mkdir -m 0700 "$tmp/run"
for mode in /versioncheck /unittest; do
  env -u DISPLAY -u WAYLAND_DISPLAY -u QUORVANE_MACHINE_DIR QV_HEADLESS=1 QT_QPA_PLATFORM=offscreen \
    HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/run" XDG_DATA_HOME="$tmp/home/data" \
    XDG_CONFIG_HOME="$tmp/home/config" XDG_STATE_HOME="$tmp/home/state" \
    XDG_CACHE_HOME="$tmp/home/cache" TMPDIR="$tmp/tmp" "$program" "$mode" >"$tmp/out" 2>&1 ||
    fail "$mode ended with $?"
  grep -q 'not created in the main() thread' "$tmp/out" && fail "$mode: Qt took another thread for the main one"
done
exit 0
