# The program's desktop tests: the shared X set-up (platform/testing/xsession.sh) and the
# program started and stopped, its start-up log and its drop-down menus.
#   source xsession.sh; xs_need TOOL...; xs_start [--wm]; xs_program ARGS...; ...

source "$(dirname "${BASH_SOURCE[0]}")/../../../platform/testing/xsession.sh"

# The account's start-up log (under its XDG state folder).
xs_log() { cat "$XDG_STATE_HOME"/Quorvane/*/*/ZELTrevoBootLog*-Latest.txt 2>/dev/null; }

# Starts the program with the arguments given and waits for its painted main window (a
# sanitizer build on a loaded machine can take well over half a minute to get there). With
# --dark first, a document of black paper fills most of the window: painted then means the
# menu band at its top shows its text. A program that ends at once because it could not connect
# to the X server (the machine's fault, not the program's) is started once more, on a new server
# when the old one no longer answers.
xs_program() {
  local dark="" try _
  [ "${1:-}" = --dark ] && dark=yes && shift
  for try in 1 2; do
    "$QV_PROGRAM" "$@" >"$xs_tmp/program.out" 2>&1 &
    xs_program_pid=$!
    xs_main=""
    for _ in $(seq 1 900); do
      xs_main=$(xs_search --onlyvisible --name '^Quorvane' | tail -1)
      [ -n "$xs_main" ] && break
      kill -0 "$xs_program_pid" 2>/dev/null || break
      sleep 0.1
    done
    [ -n "$xs_main" ] && break
    if [ "$try" = 1 ] && ! kill -0 "$xs_program_pid" 2>/dev/null &&
      grep -q 'could not connect to display' "$xs_tmp/program.out" && xs_server_again; then
      wait "$xs_program_pid" 2>/dev/null
      continue
    fi
    kill -0 "$xs_program_pid" 2>/dev/null || fail "the program ended before its main window mapped"
    fail "the main window did not map"
  done
  # The first paint follows the mapping; a sanitizer build on a loaded machine can take many
  # seconds between the two.
  local _
  for _ in $(seq 1 600); do
    xs_log | grep -q ': Main window shown$' && break
    kill -0 "$xs_program_pid" 2>/dev/null || fail "the program ended"
    sleep 0.1
  done
  xs_log | grep -q ': Main window shown$' || fail "the main window was not shown"
  if [ -z "$dark" ]; then
    xs_drawn "$xs_main" "" 30 || fail "the main window: $xs_why"
    return
  fi
  local x y w text=0
  read -r x y w _ <<<"$(xs_geometry "$xs_main")"
  for _ in $(seq 1 150); do
    xs_grab
    read -r _ text _ <<<"$(xs_probe "$x" "$y" "$w" 30)"
    [ "$text" -ge 5 ] && [ "$text" -le 500 ] && return 0
    sleep 0.2
  done
  fail "the main window's menu band shows no text ($text)"
}

# Waits up to $3 seconds (10) for a visible window whose name matches $1 and checks it as a
# user sees it (xs_drawn; centred on the window $4 when given); prints its id. Fails naming
# what opened it ($2). In a command substitution the failure ends only the substitution:
# follow it with "|| exit 1".
xs_shown() {
  local id
  id=$(xs_window "$1" "${3:-10}") || fail "$2 showed no window named \"$1\""
  xs_drawn "$id" "${4:-}" || fail "$2: \"$(xdotool getwindowname "$id" 2>/dev/null)\" $xs_why"
  echo "$id"
}

# The open drop-down menus (their X windows are named "quorvane", the main window
# "Quorvane"; xdotool's match ignores case), the last opened last.
xs_menus() {
  local id
  for id in $(xs_search --onlyvisible --classname '^quorvane$'); do
    [ "$(xdotool getwindowname "$id" 2>/dev/null)" = quorvane ] && echo "$id"
  done
}

# Waits up to $1 seconds (5) for a drop-down menu; prints the last one's id.
xs_menu() {
  local _ id
  for _ in $(seq 1 $((${1:-5} * 10))); do
    id=$(xs_menus | tail -1)
    [ -n "$id" ] && echo "$id" && return 0
    sleep 0.1
  done
  return 1
}

# Waits up to $1 tenths of a second for the program to end; its exit status goes to
# xs_status. Call it in the shell that started the program, never in $(...): a subshell
# cannot collect the status of a program that ends while it waits (bash gives -1).
xs_wait_exit() {
  local _
  xs_status=""
  for _ in $(seq 1 "$1"); do
    kill -0 "$xs_program_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$xs_program_pid" 2>/dev/null && return 1
  wait "$xs_program_pid"
  xs_status=$?
  xs_program_pid=""
}
