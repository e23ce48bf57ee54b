#!/usr/bin/env bash
# User journeys: the real program on a virtual X server with a window manager, driven only by
# key presses and clicks (xdotool), each checking what a user would see on the screen and
# find in the files written. One journey a run, on its own display with its own folders.
#   journeys_xvfb.sh JOURNEY <quorvane> <recording_maker>
# Journeys:
#   open      File > Open through the file dialog shows the recording's traces
#   keyboard  the menus by keyboard alone: F10 and Down, Right to the next menu, Alt+F and
#             the mnemonic of Open..., Ctrl+O
#   damaged   a damaged file named in the dialog gives a message box; the program goes on
#   convert   "/convert" of a damaged file opens no window, names the file on standard
#             error and ends with 1
#   handoff   a cut recording handed over by a second instance: its message box comes up
#             focused in front, Return answers it, and the program goes on
#   displaysettings  Setup > Display Settings by keys, "Black background" switched on and
#             OK'd: the dialog opened again shows the box checked; Cancel after switching it
#             off keeps it
#   deletedata  Ctrl+A and Delete ask "Do you wish to delete the selected data for all
#             channels?" with the question icon; Escape leaves it with the traces shown,
#             and asked again, Return answers it
set -u
journey=${1:?usage: journeys_xvfb.sh JOURNEY <quorvane> <recording_maker>}
QV_PROGRAM=${2:?usage: journeys_xvfb.sh JOURNEY <quorvane> <recording_maker>}
maker=${3:?usage: journeys_xvfb.sh JOURNEY <quorvane> <recording_maker>}
export QV_PROGRAM=$(realpath "$QV_PROGRAM")
maker=$(realpath "$maker")
source "$(dirname "$0")/xsession.sh"
[ -x "$QV_PROGRAM" ] || fail "no program $QV_PROGRAM"
[ -x "$maker" ] || fail "no program $maker"
xs_start --wm
docs="$xs_tmp/docs"
"$maker" --example ecg "$docs/ecg.zeltvo" || fail "no example recording written"
head -c 4096 /dev/urandom >"$docs/noise.zeltvo"
head -c $(($(stat -c %s "$docs/ecg.zeltvo") / 2)) "$docs/ecg.zeltvo" >"$docs/cut.zeltvo"

# The view of a recording: a mostly white plot area with dark trace pixels in it.
traces_shown() {
  xs_grab
  read -r white dark _ <<<"$(xs_probe 80 140 700 420)"
  [ "$white" -ge 400 ] && [ "$dark" -ge 10 ]
}
wait_for_traces() {
  local _
  for _ in $(seq 1 30); do
    traces_shown && return 0
    sleep 0.2
  done
  return 1
}

# The File menu's title and its Open item, where the frame's menu band draws them.
file_title=(53 18)
open_item=(77 45)

# Opens a file through File > Open and the dialog, with real clicks and typing.
open_through_dialog() {
  xs_click "${file_title[@]}"
  xs_menu 5 >/dev/null || fail "clicking File opened no menu"
  xs_click "${open_item[@]}"
  xs_window '^Open$' 10 >/dev/null || fail "File > Open showed no file dialog"
  sleep 0.3
  xs_type "$1"
  xs_keys Return
  xs_gone '^Open$' 10 || fail "the file dialog did not close"
}

# The open drop-down menu's left edge, or nothing when none is open.
menu_left() {
  local id
  id=$(xs_menus | tail -1)
  [ -n "$id" ] || return 1
  read -r x _ <<<"$(xs_geometry "$id")"
  echo "$x"
}

# The Display Settings dialog through Setup > Display Settings...; prints its window.
open_display_settings() {
  xdotool windowactivate --sync "$xs_main" 2>/dev/null
  xs_keys alt+s
  xs_menu 5 >/dev/null || fail "Alt+S opened no menu"
  xs_keys d
  xs_window '^Display Settings$' 10 || fail "Setup > Display Settings showed no dialog"
}
# Whether the dialog's "Black background" box shows a check mark: dark pixels inside it.
background_checked() {
  local x y _ white dark
  sleep 0.3
  read -r x y _ <<<"$(xs_geometry "$1")"
  xs_grab
  read -r white dark _ <<<"$(xs_probe $((x + 28)) $((y + 185)) 8 8)"
  [ "$dark" -ge 100 ]
}

# The question of the delete command: a second window named "Quorvane" besides the main
# window; prints its id.
delete_question() {
  local _ id
  for _ in $(seq 1 50); do
    for id in $(xdotool search --onlyvisible --name '^Quorvane$' 2>/dev/null); do
      [ "$id" != "$xs_main" ] && echo "$id" && return 0
    done
    sleep 0.2
  done
  return 1
}
question_gone() {
  local _ id other
  for _ in $(seq 1 50); do
    other=
    for id in $(xdotool search --onlyvisible --name '^Quorvane$' 2>/dev/null); do
      [ "$id" != "$xs_main" ] && other=$id
    done
    [ -z "$other" ] && return 0
    sleep 0.2
  done
  return 1
}
# Asks to delete everything selected, by keys, and checks the question that comes up: the
# blue question icon at its top left and the dark text beside it.
ask_delete() {
  local dialog x y _ white dark coloured
  xdotool windowactivate --sync "$xs_main" 2>/dev/null
  xs_keys ctrl+a Delete
  dialog=$(delete_question) || fail "Ctrl+A and Delete asked nothing"
  sleep 0.3
  read -r x y _ <<<"$(xs_geometry "$dialog")"
  xs_grab
  read -r white dark coloured <<<"$(xs_probe $((x + 12)) $((y + 28)) 24 24)"
  [ "$coloured" -ge 300 ] || fail "the question shows no icon ($coloured)"
  read -r white dark coloured <<<"$(xs_probe $((x + 56)) $((y + 36)) 270 12)"
  [ "$dark" -ge 20 ] || fail "the question shows no text ($dark)"
}

case "$journey" in
  open)
    xs_program
    open_through_dialog "$docs/ecg.zeltvo"
    wait_for_traces || fail "no traces after File > Open (white, dark: $white $dark)"
    ;;
  keyboard)
    xs_program "$docs/ecg.zeltvo"
    wait_for_traces || fail "the recording was not shown"
    xs_keys F10 Down
    xs_menu 5 >/dev/null || fail "F10 and Down opened no menu"
    first=$(menu_left)
    xs_keys Right
    sleep 0.3
    second=$(menu_left) || fail "Right closed the menus"
    [ "$second" -gt "$first" ] || fail "Right did not open the next menu ($first, then $second)"
    xs_keys Escape Escape Escape
    sleep 0.3
    [ -z "$(xs_menus)" ] || fail "Escape left a menu open"
    xs_keys alt+f
    xs_menu 5 >/dev/null || fail "Alt+F opened no menu"
    [ "$(menu_left)" -eq "$first" ] || fail "Alt+F opened another menu than File"
    # O, the mnemonic of Open..., shows the file dialog.
    xs_keys o
    xs_window '^Open$' 10 >/dev/null || fail "O in the File menu did not choose Open..."
    xs_keys Escape
    xs_gone '^Open$' 10 || fail "Escape did not close the file dialog"
    # Ctrl+O, File > Open's key, shows it too.
    xs_keys ctrl+o
    xs_window '^Open$' 10 >/dev/null || fail "Ctrl+O did not show the file dialog"
    xs_keys Escape
    xs_gone '^Open$' 10 || fail "Escape did not close the file dialog"
    ;;
  damaged)
    xs_program
    open_through_dialog "$docs/noise.zeltvo"
    # The message box is captioned with the product's name, the main window "Quorvane".
    xs_window '^Quorvane .+' 10 >/dev/null || fail "no message about the damaged file"
    xs_keys Return
    xs_gone '^Quorvane .+' 5 || fail "the message did not close with Return"
    kill -0 "$xs_program_pid" 2>/dev/null || fail "the program ended after the damaged file"
    # The program goes on: the next file opens and shows.
    open_through_dialog "$docs/ecg.zeltvo"
    wait_for_traces || fail "no traces after the damaged file"
    ;;
  handoff)
    xs_program
    # The second instance waits while the first one shows its answer.
    timeout 30 "$QV_PROGRAM" "$docs/cut.zeltvo" >"$xs_tmp/second.out" 2>&1 &
    box=$(xs_window '^Quorvane .+' 10) || fail "no message about the cut recording"
    for _ in $(seq 1 50); do
      [ "$(xdotool getactivewindow 2>/dev/null)" = "$box" ] && break
      sleep 0.1
    done
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$box" ] || fail "the message box is not in front"
    xs_keys Return
    xs_gone '^Quorvane .+' 5 || fail "the message did not close with Return"
    kill -0 "$xs_program_pid" 2>/dev/null || fail "the program ended after the cut recording"
    ;;
  convert)
    xs_program
    before=$(xdotool search --onlyvisible --name '.' 2>/dev/null | wc -l)
    (cd "$docs" && timeout 60 "$QV_PROGRAM" /convert noise.zeltvo out.zeltvo \
      >"$xs_tmp/convert.out" 2>"$xs_tmp/convert.err") &
    convert_pid=$!
    opened=""
    while kill -0 "$convert_pid" 2>/dev/null; do
      now=$(xdotool search --onlyvisible --name '.' 2>/dev/null | wc -l)
      [ "$now" -gt "$before" ] && opened=yes
      sleep 0.1
    done
    wait "$convert_pid"
    status=$?
    [ -z "$opened" ] || fail "the conversion opened a window"
    [ "$status" -eq 1 ] || fail "the conversion ended with $status"
    grep -q "noise.zeltvo" "$xs_tmp/convert.err" || fail "the message does not name the file"
    grep -q "%1" "$xs_tmp/convert.err" && fail "the message has an unfilled placeholder"
    [ -e "$docs/out.zeltvo" ] && fail "a failed conversion wrote its target"
    ;;
  displaysettings)
    xs_program "$docs/ecg.zeltvo"
    wait_for_traces || fail "the recording was not shown"
    dialog=$(open_display_settings)
    background_checked "$dialog" && fail "a new document opened with a black background"
    xs_keys alt+k
    background_checked "$dialog" || fail "Alt+K did not check Black background"
    xs_keys Return
    xs_gone '^Display Settings$' 10 || fail "OK did not close the dialog"
    dialog=$(open_display_settings)
    background_checked "$dialog" || fail "the background OK'd was not kept"
    xs_keys alt+k
    xs_keys Escape
    xs_gone '^Display Settings$' 10 || fail "Escape did not close the dialog"
    dialog=$(open_display_settings)
    background_checked "$dialog" || fail "Cancel changed the background"
    xs_keys Escape
    xs_gone '^Display Settings$' 10 || fail "Escape did not close the dialog"
    ;;
  deletedata)
    xs_program "$docs/ecg.zeltvo"
    wait_for_traces || fail "the recording was not shown"
    ask_delete
    xs_keys Escape
    question_gone || fail "Escape did not close the question"
    wait_for_traces || fail "the traces went after Escape"
    ask_delete
    xs_keys Return
    question_gone || fail "Return did not answer the question"
    ;;
  *)
    fail "no journey $journey"
    ;;
esac

# Every journey ends as a user ends: Alt+F4, and the questions on the way out answered No.
xdotool windowactivate --sync "$xs_main" 2>/dev/null
xs_keys alt+F4
for _ in $(seq 1 20); do
  kill -0 "$xs_program_pid" 2>/dev/null || break
  xdotool key n 2>/dev/null
  sleep 0.25
done
status=$(xs_wait_exit 100) || fail "the program did not close when asked"
[ "$status" -eq 0 ] || fail "the program ended with $status"
echo "PASS: $journey"
