#!/usr/bin/env bash
# The presenter on a real X server (Xvfb): real pointer and key events reach a button, an edit
# and a check box; the window's X pixels equal its surface at scale 1 and 2; text and a
# metafile cross the X clipboard both ways. Fails, never skips, when a tool is missing. Runs
# on the shared set-up of platform/testing/xsession.sh, both scales on one X server.
#   smoke.sh <smoke_app>
set -u
source "$(dirname "$0")/../../../testing/xsession.sh"

app=${1:?usage: smoke.sh <smoke_app>}
[ -x "$app" ] || fail "no program $app"
xs_need xclip
XS_SCREEN=1280x800 xs_start

# Asks the running program until the answer is the one wanted (input and the X clipboard
# take their time).
ask_until() {
  local got=""
  for _ in $(seq 1 100); do
    got=$(ask "$1") || exit 1
    [ "$got" = "$2" ] && return 0
    sleep 0.1
  done
  fail "$1: $got (wanted: $2)"
}

# One question to the running program, its one-line answer.
ask() {
  echo "$1" >&"${APP[1]}" || fail "the program is gone (asked: $1): $(cat "$tmp/app.err")"
  local line
  IFS= read -t 20 -r line <&"${APP[0]}" || fail "no answer to '$1': $(cat "$tmp/app.err")"
  printf '%s' "$line"
}

# One run of the program at a scale.
run_scale() {
  scale=$1
  tmp=$xs_tmp/scale$scale
  mkdir -p "$tmp"
  export QT_SCALE_FACTOR=$scale
  coproc APP { exec "$app" 2>"$tmp/app.err"; }
  app_pid=$APP_PID  # the coprocess's variables go when it ends
  xs_program_pid=$app_pid

  # Mapped and exposed before any input (the program waits for it, bounded).
  where=$(ask where) || exit 1
  read -r word bx by ex ey cx cy <<<"$where"
  [ "$word" = where ] && [ -n "${cy:-}" ] || fail "window not mapped: $where"
  # The window is known to X by its title once mapped.
  timeout 10 xdotool search --sync --name '^QvSmoke$' >/dev/null || fail "no X window titled QvSmoke"

  # The X server's pixels are the window system's: no scaling of the coordinates.
  xdotool mousemove "$bx" "$by" click 1
  xdotool mousemove "$ex" "$ey" click 1
  xdotool type --delay 40 "hello"
  xdotool mousemove "$cx" "$cy" click 1
  ask_until state "state clicked=1 checked=1 text=hello"

  pixels=$(ask pixels) || exit 1
  case "$pixels" in
    "pixels 0 of "*) ;;
    *) fail "the X window differs from its surface: $pixels" ;;
  esac

  [ "$(ask copy)" = copied ] || fail "copy"
  targets=$(timeout 10 xclip -selection clipboard -o -t TARGETS) || fail "no TARGETS"
  for t in 'text/plain;charset=utf-8' image/emf image/svg+xml image/png; do
    grep -qxF "$t" <<<"$targets" || fail "TARGETS lacks $t: $targets"
  done
  text=$(timeout 10 xclip -selection clipboard -o -t UTF8_STRING) || fail "no text"
  [ "$text" = "smoke ✓" ] || fail "text read back: $text"
  timeout 10 xclip -selection clipboard -o -t image/svg+xml >"$tmp/p.svg" || fail "no SVG"
  timeout 10 xclip -selection clipboard -o -t image/png >"$tmp/p.png" || fail "no PNG"
  timeout 10 xclip -selection clipboard -o -t image/emf >"$tmp/p.emf" || fail "no EMF"
  [ -s "$tmp/p.emf" ] || fail "empty EMF"
  verify=$(ask "verify $tmp/p.svg $tmp/p.png") || exit 1
  [ "$verify" = "verify svg=1 png=192x96" ] || fail "pictures: $verify"

  # Another client's text comes in when asked.
  printf 'from x \xe2\x9c\x93' | timeout 10 xclip -selection clipboard -i 2>/dev/null || fail "xclip -i"
  ask_until paste "pasted from x ✓"

  ask quit >/dev/null
  wait "$app_pid" 2>/dev/null
  xs_program_pid=""
  echo "scale $scale ok"
}

for scale in 1 2; do
  echo "== scale $scale"
  run_scale "$scale"
done
echo "PASS"
