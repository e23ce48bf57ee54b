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
#   caption   a document window minimised and restored by its caption buttons has its
#             buttons back at the right end of its caption
#   zoom      a selection dragged over the traces, then Window > Zoom View shows its traces
#             in the zoom view; Ctrl+P there shows the zoom view's page layout dialog
#   zoomcopy  the zoom view of a selection copied with Ctrl+C puts a picture of its traces on
#             the desktop's clipboard
#   copytext  everything selected with Ctrl+A and copied with Ctrl+C: a receiver asking for its text
#             gets the options dialog first; OK gives the rows of every channel, a second
#             request asks nothing; with only channel 1 typed into the dialog, the rows hold
#             one channel; Escape gives an empty text
#   print     File > Print Preview shows the traces on the page in place of the main window,
#             Close brings the main window back; Ctrl+P and the print dialog's OK write a PDF
#             whose page shows the traces
#   saveas    a drag selects a span (shaded), File > Save As through its dialog writes the
#             file and renames the document's button, closing the window closes it; after a
#             restart the saved file shows
#   new       Ctrl+N opens a new, empty document window; closing it shows the recording
#             again; File > New opens another
#   commentpopup  in the zoom view of a selection around the first comment, holding the button
#             on the comment's number box shows its popup; the release removes it
#   displaysettings  Setup > Display Settings by keys, "Black background" switched on and
#             OK'd: the dialog opened again shows the box checked; Cancel after switching it
#             off keeps it
#   previewkeys  the print preview closed by Alt+F4 brings the main window back with its
#             keyboard: Alt+F opens the File menu
#   previewmax  the main window maximised by its caption's button, File > Print Preview
#             in its place; clicks on the bar's Next and Two keep the one page; Close: the
#             main window comes back maximised
#   navigate  the Commands menu shows Go to Start of Data, Go to End of Data and Continuous
#             Auto Scale enabled (black text), Find Next greyed
#   tile      two recordings, Window > Tile: the left window's right border strip shows no
#             piece of the traces the windows showed before
#   close     File > Close by its mnemonic takes the document's window off the screen, its
#             caption buttons with it
#   recent    the file opened is the File menu's first recent file: with its window closed,
#             Alt+F and 1 open it again, also after a restart
#   deletedata  Ctrl+A and Delete ask "Do you wish to delete the selected data for all
#             channels?" with the question icon; Escape leaves it with the traces shown,
#             and asked again, Return answers it
#   comment   a drag selects a span; Commands > Add Comment... and then Ctrl+K each add a
#             comment through the Add Comment dialog (its number box shows over the traces);
#             Ctrl+Z takes the second away, Ctrl+Shift+Z brings it back; Ctrl+S writes both
#             texts into the file; after closing and a restart the reopened file shows it
#   find      a drag selects a span; Commands > Find... opens "Find and Select"; Escape
#             closes it with the selection kept; opened again, "End of file" picked in its
#             kind list by keys shows its description, and Return (Find) closes it and
#             moves the selection from the span to the end of the file
#   unsaved   a comment added and Alt+F4: "Do you want to save the changes?" comes up;
#             Cancel keeps the program open, and asked again, N (No) ends it with the file
#             unchanged
#   datapad  a drag selects a span; Commands > Add to Data Pad by the menu's mnemonics adds a
#             row for it; Ctrl+S writes the data pad's part with that one row (its span not
#             empty) into the file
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

# The shares, in ten-thousandths, of a rectangle's pixels of the last grab (all of them) that
# are ink (every channel below 160: text, glyphs, lines), or with "red" pure reds (the zoom
# view's trace colour).
ink() {
  python3 - "$xs_tmp/screen.xwd" "$@" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
h = struct.unpack('>25I', data[:100])
size, width, height, line, colours = h[0], h[4], h[5], h[12], h[19]
x, y, w, hh = (int(v) for v in sys.argv[2:6])
red = len(sys.argv) > 6 and sys.argv[6] == 'red'
pixels = data[size + colours * 12:]
inked = total = 0
for yy in range(max(0, y), min(height, y + hh)):
    for xx in range(max(0, x), min(width, x + w)):
        o = yy * line + 4 * xx
        b, g, r = pixels[o], pixels[o + 1], pixels[o + 2]
        total += 1
        inked += (r > 200 and g < 80 and b < 80) if red else max(r, g, b) < 160
print(inked * 10000 // (total or 1))
PY
}

# The right end of the text of the first document button at the bottom of the main window:
# the last column of the last grab with a pixel darker than the button's face.
button_text_end() {
  python3 - "$xs_tmp/screen.xwd" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
h = struct.unpack('>25I', data[:100])
size, width, height, line, colours = h[0], h[4], h[5], h[12], h[19]
pixels = data[size + colours * 12:]
end = 0
for xx in range(4, 118):
    for yy in range(882, 897):
        o = yy * line + 4 * xx
        if max(pixels[o], pixels[o + 1], pixels[o + 2]) < 200:
            end = xx
            break
print(end)
PY
}

# The File menu's title and its items, where the frame's menu band draws them.
file_title=(53 18)
new_item=(70 45)
open_item=(77 64)
save_as_item=(85 143)
# The close buttons of the first document window and of the one cascaded after it.
first_window_close=(1017 101)
second_window_close=(1044 128)

# The shading of a selection in the first channel's band.
selection_shown() {
  xs_grab
  [ "$(xs_colour_share 210 140 230 200 204 228 255)" -ge 300 ]
}
# After Find of "End of file": no dragged span, and the active point's line (0, 96, 192) in
# one column near 10 s (x 981) of the first channel's plot.
find_selected_the_end() {
  selection_shown && return 1
  local x
  for x in $(seq 975 987); do
    [ "$(xs_colour_share "$x" 130 1 220 0 96 192)" -ge 500 ] && return 0
  done
  return 1
}
# A new document's window in front: its plot area all white, with no trace in it.
empty_document_shown() {
  xs_grab
  read -r white dark _ <<<"$(xs_probe 120 160 900 440)"
  [ "$white" -ge 900 ] && [ "$dark" -le 5 ]
}
# The New Document question, with a recording open: keep the recording open (Alt+C clears
# "Close ... after creating the new document"), then OK.
answer_new_document() {
  xs_window '^New Document$' 10 >/dev/null || fail "New asked nothing with a recording open"
  sleep 0.3
  xs_keys alt+c Return
  xs_gone '^New Document$' 10 || fail "the New Document question did not close"
}
wait_for() {
  local _
  for _ in $(seq 1 30); do
    "$@" && return 0
    sleep 0.2
  done
  return 1
}

# A click at a point of the main window's client area as it first shows, undecorated. After a
# file dialog the window manager may give it a title bar (white, 23 pixels high), which moves
# the client area down (the drop-down menus still open where they did).
main_click() {
  local shift=0
  xs_grab
  [ "$(xs_colour_share 400 2 400 8 255 255 255)" -ge 900 ] && shift=23
  xs_click "$1" $(($2 + shift))
}

# Opens a file through File > Open and the dialog, with real clicks and typing.
open_through_dialog() {
  main_click "${file_title[@]}"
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

# The share, in ten-thousandths, of a rectangle's pixels of the last grab that are the green
# of the comments' number boxes and lines.
green() {
  python3 - "$xs_tmp/screen.xwd" "$@" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
h = struct.unpack('>25I', data[:100])
size, width, height, line, colours = h[0], h[4], h[5], h[12], h[19]
x, y, w, hh = (int(v) for v in sys.argv[2:6])
pixels = data[size + colours * 12:]
hits = total = 0
for yy in range(max(0, y), min(height, y + hh)):
    for xx in range(max(0, x), min(width, x + w)):
        o = yy * line + 4 * xx
        b, g, r = pixels[o], pixels[o + 1], pixels[o + 2]
        total += 1
        hits += g > 90 and r < 80 and b < 80
print(hits * 10000 // (total or 1))
PY
}
# Whether the file holds each text given (as the document writes texts, UTF-16).
file_has() {
  python3 - "$@" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
sys.exit(0 if all(t.encode('utf-16-le') in data for t in sys.argv[2:]) else 1)
PY
}
# The number box of the third and of the fourth comment, at the middle of the selection
# dragged from 210 to 450.
third_box=(332 119 10 12)
fourth_box=(332 136 10 12)
fourth_shown() {
  xs_grab
  [ "$(green "${fourth_box[@]}")" -ge 300 ]
}
fourth_gone() {
  xs_grab
  [ "$(green "${fourth_box[@]}")" -le 20 ]
}
# Adds a comment with the text through the Add Comment dialog opened by the keys given.
add_comment() {
  local text=$1
  shift
  xdotool windowactivate --sync "$xs_main" 2>/dev/null
  xs_keys "$@"
  xs_window '^Add Comment$' 10 >/dev/null || fail "$* showed no Add Comment dialog"
  sleep 0.3
  xs_keys End shift+Home
  xs_type "$text"
  xs_keys Return
  xs_gone '^Add Comment$' 10 || fail "Add did not close the Add Comment dialog"
}
# The question of a closing document with unsaved changes, captioned with its file's name.
# The rows of the data pad's part in the file as "count start end" of the last row, or
# nothing when the file has no part.
pad_rows() {
  python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
at = data.find(b'QVDP\x01\x00\x00\x00')
if at < 0:
    sys.exit(1)
columns, = struct.unpack_from('<I', data, at + 8)
if columns != 0:
    sys.exit(1)
rows, = struct.unpack_from('<I', data, at + 12)
if rows == 0:
    print(0)
    sys.exit(0)
start, end = struct.unpack_from('<QQ', data, at + 16 + 12)
print(rows, start, end)
PY
}
unsaved_question() { xs_window '^ecg\.zeltvo$' 10; }
# Asks for the clipboard's text in the background, into the file given; the reader's process
# in $reader.
request_text() {
  timeout 40 xclip -selection clipboard -t text/plain -o >"$1" 2>/dev/null &
  reader=$!
}
# The copied text's columns: the most tab-separated fields of a line.
text_columns() {
  awk -F'\t' 'NF > n { n = NF } END { print n + 0 }' "$1"
}
# Ctrl+C over the trace view, then the wait until the clipboard offers text.
copy_selection() {
  local _
  xdotool windowactivate --sync "$xs_main" 2>/dev/null
  xs_keys ctrl+c
  for _ in $(seq 1 30); do
    xclip -selection clipboard -t TARGETS -o 2>/dev/null | grep -q '^text/plain' && return 0
    sleep 0.2
  done
  return 1
}

case "$journey" in
  datapad)
    xs_program "$docs/ecg.zeltvo"
    wait_for_traces || fail "the recording was not shown"
    [ -z "$(pad_rows "$docs/ecg.zeltvo")" ] || fail "the example file has a data pad already"
    xs_drag 210 200 450 200
    wait_for selection_shown || fail "the drag showed no selection"
    xdotool windowactivate --sync "$xs_main" 2>/dev/null
    xs_keys alt+c
    xs_menu 5 >/dev/null || fail "Alt+C opened no menu"
    xs_keys d
    sleep 0.5
    xs_keys ctrl+s
    rows=""
    for _ in $(seq 1 30); do
      rows=$(pad_rows "$docs/ecg.zeltvo") && [ -n "$rows" ] && break
      sleep 0.2
    done
    [ -n "$rows" ] || fail "Ctrl+S wrote no data pad into the file"
    read -r count start end <<<"$rows"
    [ "$count" -eq 1 ] || fail "the data pad has $count rows, not the one added"
    [ "$end" -gt "$start" ] || fail "the row added does not keep the selection ($start to $end)"
    ;;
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
  commentpopup)
    xs_program "$docs/ecg.zeltvo"
    wait_for_traces || fail "the recording was not shown"
    # From 0.5 s to 2.4 s of the trace view, around the comment at 1 s.
    xs_drag 120 250 290 250
    xs_keys alt+w
    xs_menu 5 >/dev/null || fail "Alt+W opened no menu"
    xs_keys z
    sleep 1.5
    # Where the popup stands: over the white plot of the zoom view, right of the comment's stem.
    popup_area=(420 570 180 24)
    xs_grab
    read -r before _ <<<"$(xs_probe "${popup_area[@]}")"
    [ "$before" -ge 900 ] || fail "no white plot where the popup will stand ($before)"
    # The number box of comment 1 stands on the time scale under the stem at 1 s.
    xdotool mousemove 363 614 mousedown 1
    shown=""
    for _ in $(seq 1 20); do
      sleep 0.1
      xs_grab
      read -r held _ <<<"$(xs_probe "${popup_area[@]}")"
      [ "$held" -le 300 ] && shown=yes && break
    done
    xdotool mouseup 1
    [ -n "$shown" ] || fail "holding the button on the comment showed no popup ($held)"
    gone=""
    for _ in $(seq 1 20); do
      sleep 0.1
      xs_grab
      read -r after _ <<<"$(xs_probe "${popup_area[@]}")"
      [ "$after" -ge 900 ] && gone=yes && break
    done
    [ -n "$gone" ] || fail "the popup stayed after the release ($after)"
    # The zoom view's close button: the program still ends badly with a zoom view open beside
    # the trace view, which is not this journey's subject.
    xs_click 1043 128
    sleep 0.5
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
  caption)
    xs_program "$docs/ecg.zeltvo"
    wait_for_traces || fail "the recording was not shown"
    # The document window's caption: its buttons at the right end, the title at the left.
    buttons=(950 93 80 16)
    xs_grab
    before=$(ink "${buttons[@]}")
    [ "$before" -gt 0 ] || fail "no caption buttons at first"
    xs_click 944 101
    sleep 0.5
    # Minimised, its bar at the bottom of the client: its first button restores it.
    xs_click 100 862
    sleep 0.8
    wait_for_traces || fail "the window did not come back"
    xs_grab
    after=$(ink "${buttons[@]}")
    [ "$after" -ge $((before / 2)) ] ||
      fail "the restored window's caption buttons are gone from the right ($before, then $after)"
    ;;
  zoom)
    xs_program "$docs/ecg.zeltvo"
    wait_for_traces || fail "the recording was not shown"
    # The zoom view's pane, where it opens over the trace view.
    pane=(140 190 900 390)
    xs_grab
    [ "$(ink "${pane[@]}" red)" -eq 0 ] || fail "zoom traces before the zoom view"
    xs_drag 300 250 500 250
    # Z, the mnemonic of Zoom View in the Window menu.
    xs_keys alt+w
    xs_menu 5 >/dev/null || fail "Alt+W opened no menu"
    xs_keys z
    shown=0
    for _ in $(seq 1 30); do
      xs_grab
      shown=$(ink "${pane[@]}" red)
      [ "$shown" -gt 0 ] && break
      sleep 0.2
    done
    [ "$shown" -gt 0 ] || fail "Window > Zoom View showed no traces of the selection"
    # Ctrl+P with the zoom view focused takes the zoom view's print path: its page layout
    # dialog, not the trace view's print dialog.
    xs_keys ctrl+p
    xs_window '^Page Layout$' 10 >/dev/null ||
      fail "Ctrl+P in the zoom view showed no page layout dialog"
    ! xs_window '^Print$' 1 >/dev/null || fail "Ctrl+P in the zoom view took the trace view's print path"
    xs_keys Escape
    xs_gone '^Page Layout$' 10 || fail "Escape did not close the page layout dialog"
    ;;
  zoomcopy)
    xs_need xclip
    xs_program "$docs/ecg.zeltvo"
    wait_for_traces || fail "the recording was not shown"
    pane=(140 190 900 390)
    xs_drag 300 250 500 250
    xs_keys alt+w
    xs_menu 5 >/dev/null || fail "Alt+W opened no menu"
    xs_keys z
    shown=0
    for _ in $(seq 1 30); do
      xs_grab
      shown=$(ink "${pane[@]}" red)
      [ "$shown" -gt 0 ] && break
      sleep 0.2
    done
    [ "$shown" -gt 0 ] || fail "Window > Zoom View showed no traces of the selection"
    xs_keys ctrl+c
    got=""
    for _ in $(seq 1 30); do
      if xclip -selection clipboard -t TARGETS -o 2>/dev/null | grep -q '^image/png$'; then
        xclip -selection clipboard -t image/png -o >"$xs_tmp/copied.png" 2>/dev/null && got=1
        [ -s "$xs_tmp/copied.png" ] && break
      fi
      sleep 0.2
    done
    [ -n "$got" ] && [ -s "$xs_tmp/copied.png" ] || fail "Ctrl+C in the zoom view put no picture on the clipboard"
    # The picture: mostly white paper with the traces' red in it.
    python3 - "$xs_tmp/copied.png" <<'PY' || fail "the copied picture shows no traces"
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n'
pos, idat, w, h, depth, kind = 8, b'', 0, 0, 0, 0
while pos < len(data):
    n, = struct.unpack('>I', data[pos:pos + 4])
    tag, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + n]
    if tag == b'IHDR':
        w, h, depth, kind = struct.unpack('>IIBB', body[:10])
    elif tag == b'IDAT':
        idat += body
    pos += 12 + n
bpp = {2: 3, 6: 4}[kind]
raw = zlib.decompress(idat)
stride = w * bpp
rows, prev = [], bytearray(stride)
for y in range(h):
    f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        a = line[i - bpp] if i >= bpp else 0
        b, c = prev[i], prev[i - bpp] if i >= bpp else 0
        if f == 1: line[i] = (line[i] + a) & 255
        elif f == 2: line[i] = (line[i] + b) & 255
        elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(line)
    prev = line
red = white = 0
for line in rows:
    for x in range(0, stride, bpp):
        r, g, b = line[x], line[x + 1], line[x + 2]
        if r > 120 and r > g + 60 and r > b + 60:
            red += 1
        elif r > 240 and g > 240 and b > 240:
            white += 1
print("copied picture %dx%d: %d red, %d white" % (w, h, red, white))
sys.exit(0 if red >= 20 and white >= w * h // 3 else 1)
PY
    ;;
  copytext)
    xs_need xclip
    xs_program "$docs/ecg.zeltvo"
    wait_for_traces || fail "the recording was not shown"
    xdotool windowactivate --sync "$xs_main" 2>/dev/null
    xs_keys ctrl+a
    copy_selection || fail "Ctrl+C over the selection offered no text"
    request_text "$xs_tmp/all.txt"
    xs_window 'Data to Text$' 15 >/dev/null || fail "asking for the text showed no options dialog"
    sleep 0.3
    xs_keys Return
    xs_gone 'Data to Text$' 10 || fail "OK did not close the options dialog"
    wait "$reader"
    all=$(text_columns "$xs_tmp/all.txt")
    [ "$(wc -l <"$xs_tmp/all.txt")" -ge 3 ] && [ "$all" -ge 3 ] ||
      fail "OK gave no rows of the channels ($all columns)"
    # Asked again, the same copy renders at once.
    timeout 10 xclip -selection clipboard -t text/plain -o >"$xs_tmp/again.txt" 2>/dev/null ||
      fail "a second request for the text did not answer at once"
    cmp -s "$xs_tmp/all.txt" "$xs_tmp/again.txt" || fail "the second request gave another text"
    # A new copy asks again: only channel 1, typed into the channel list.
    copy_selection || fail "the second Ctrl+C offered no text"
    request_text "$xs_tmp/one.txt"
    xs_window 'Data to Text$' 15 >/dev/null || fail "the new copy showed no options dialog"
    sleep 0.3
    xs_keys alt+h ctrl+a BackSpace 1 Return
    xs_gone 'Data to Text$' 10 || fail "OK did not close the options dialog with channel 1 typed"
    wait "$reader"
    one=$(text_columns "$xs_tmp/one.txt")
    [ "$one" -eq 2 ] || fail "channel 1 alone gave $one columns (all: $all)"
    # Escape: the receiver gets an empty text.
    copy_selection || fail "the third Ctrl+C offered no text"
    request_text "$xs_tmp/none.txt"
    xs_window 'Data to Text$' 15 >/dev/null || fail "the third copy showed no options dialog"
    sleep 0.3
    xs_keys Escape
    xs_gone 'Data to Text$' 10 || fail "Escape did not close the options dialog"
    wait "$reader"
    [ "$(tr -d '\0' <"$xs_tmp/none.txt" | wc -c)" -eq 0 ] || fail "Escape still gave text"
    ;;
  print)
    xs_need pdftoppm
    xs_program "$docs/ecg.zeltvo"
    wait_for_traces || fail "the recording was not shown"
    # V, the mnemonic of Print Preview.
    xs_keys alt+f
    xs_menu 5 >/dev/null || fail "Alt+F opened no menu"
    xs_keys v
    preview=$(xs_window 'Print Preview$' 10) || fail "File > Print Preview showed no preview"
    sleep 1
    xs_grab
    read -r x y w h <<<"$(xs_geometry "$preview")"
    # The page: white paper with the view's dark traces on it, in the preview's left half.
    read -r white dark _ <<<"$(xs_probe "$((x + 20))" "$((y + 60))" "$((w / 2 - 40))" "$((h / 3))")"
    [ "$white" -ge 300 ] && [ "$dark" -ge 5 ] ||
      fail "the preview shows no traces on its page (white, dark: $white $dark)"
    xdotool search --onlyvisible --name '^Quorvane$' >/dev/null 2>&1 &&
      fail "the main window stayed up beside the preview"
    # Close, the last button of the preview's bar.
    xs_click "$((x + 143))" "$((y + 42))"
    xs_gone 'Print Preview$' 10 || fail "the preview's Close did not close it"
    xs_window '^Quorvane$' 10 >/dev/null || fail "the main window did not come back"
    wait_for_traces || fail "no traces after the preview"
    # Print to the PDF printer through the print dialog.
    xs_keys ctrl+p
    xs_window '^Print$' 10 >/dev/null || fail "Ctrl+P showed no print dialog"
    sleep 0.3
    xs_keys Return
    xs_gone '^Print$' 10 || fail "the print dialog did not close"
    pdf=""
    for _ in $(seq 1 50); do
      pdf=$(ls "$TMPDIR"/quorvane-print-*.pdf 2>/dev/null | head -1)
      [ -n "$pdf" ] && break
      sleep 0.2
    done
    [ -n "$pdf" ] || fail "printing wrote no PDF"
    pdftoppm -r 50 -f 1 -l 1 "$pdf" "$xs_tmp/page" || fail "pdftoppm cannot read the PDF"
    # The traces: blue pixels (the traces' colour, none of the labels') in the upper half of
    # the page, which is mostly white paper.
    python3 - "$xs_tmp"/page*.ppm <<'PY' || fail "the printed page shows no traces"
import sys
data = open(sys.argv[1], 'rb').read()
parts = data.split(maxsplit=4)
width, height, pixels = int(parts[1]), int(parts[2]), parts[4]
top = pixels[: 3 * width * (height // 2)]
n = len(top) // 3
blue = white = 0
for i in range(0, 3 * n, 3):
    r, g, b = top[i], top[i + 1], top[i + 2]
    if b > r + 40 and b > g + 40:
        blue += 1
    elif r > 240 and g > 240 and b > 240:
        white += 1
print("printed page: %d blue, %d white of %d" % (blue, white, n))
sys.exit(0 if blue >= n // 1000 and white >= n // 2 else 1)
PY
    ;;
  saveas)
    xs_program "$docs/ecg.zeltvo"
    wait_for_traces || fail "the recording was not shown"
    selection_shown && fail "a selection is shown before the drag"
    before_name=$(button_text_end)
    [ "$before_name" -gt 20 ] || fail "no name on the document's button ($before_name)"
    xs_drag 210 200 450 200
    wait_for selection_shown || fail "the drag showed no selection"
    main_click "${file_title[@]}"
    xs_menu 5 >/dev/null || fail "clicking File opened no menu"
    xs_click "${save_as_item[@]}"
    xs_window '^Save As$' 10 >/dev/null || fail "File > Save As showed no dialog"
    sleep 0.3
    xs_type "$docs/saved.zeltvo"
    xs_keys Return
    xs_gone '^Save As$' 10 || fail "the Save As dialog did not close"
    for _ in $(seq 1 30); do
      [ -s "$docs/saved.zeltvo" ] && break
      sleep 0.2
    done
    [ -s "$docs/saved.zeltvo" ] || fail "Save As wrote no file"
    # The document's button at the bottom takes the new, longer name.
    renamed=""
    for _ in $(seq 1 20); do
      xs_grab
      [ "$(button_text_end)" -gt $((before_name + 4)) ] && renamed=yes && break
      sleep 0.2
    done
    [ -n "$renamed" ] || fail "the document's button kept its old name after Save As"
    main_click "${first_window_close[@]}"
    for _ in $(seq 1 30); do
      traces_shown || break
      sleep 0.2
    done
    traces_shown && fail "closing its window left the recording shown"
    # The program ends, and a new start opens the saved file.
    xdotool windowactivate --sync "$xs_main" 2>/dev/null
    xs_keys alt+F4
    status=$(xs_wait_exit 100) || fail "the program did not close after the save"
    [ "$status" -eq 0 ] || fail "the program ended with $status after the save"
    rm -f "$XDG_STATE_HOME"/Quorvane/*/*/ZELTrevoBootLog*  # the new start writes its own
    xs_program "$docs/saved.zeltvo"
    wait_for_traces || fail "the saved file did not show its traces"
    ;;
  new)
    xs_program "$docs/ecg.zeltvo"
    wait_for_traces || fail "the recording was not shown"
    xs_keys ctrl+n
    answer_new_document
    wait_for empty_document_shown || fail "Ctrl+N opened no new document"
    main_click "${second_window_close[@]}"
    wait_for_traces || fail "closing the new document's window did not show the recording again"
    main_click "${file_title[@]}"
    xs_menu 5 >/dev/null || fail "clicking File opened no menu"
    xs_click "${new_item[@]}"
    answer_new_document
    wait_for empty_document_shown || fail "File > New opened no new document"
    ;;
  channelsettings)
    xs_program "$docs/ecg.zeltvo"
    wait_for_traces || fail "the recording was not shown"
    xdotool windowactivate --sync "$xs_main" 2>/dev/null
    xs_keys ctrl+y
    dialog=$(xs_window '^Channel Settings$' 10) || fail "Ctrl+Y showed no Channel Settings dialog"
    sleep 0.5
    # The grid lists the recording's two channels: their colour swatches in the Color column.
    read -r x y _ <<<"$(xs_geometry "$dialog")"
    xs_grab
    read -r white dark coloured <<<"$(xs_probe $((x + 745)) $((y + 60)) 28 28)"
    [ "$coloured" -ge 300 ] || fail "the Channel Settings grid shows no channel colours ($coloured)"
    xs_keys Escape
    xs_gone '^Channel Settings$' 10 || fail "Escape did not close Channel Settings"
    wait_for_traces || fail "the traces went after Escape"
    xdotool windowactivate --sync "$xs_main" 2>/dev/null
    xs_keys alt+s
    xs_menu 5 >/dev/null || fail "Alt+S opened no menu"
    xs_keys c
    xs_window '^Channel Settings$' 10 >/dev/null || fail "Setup > Channel Settings showed no dialog"
    sleep 0.3
    xs_keys Return
    xs_gone '^Channel Settings$' 10 || fail "Return did not close Channel Settings"
    wait_for_traces || fail "the traces went after OK"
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
  previewkeys)
    xs_program "$docs/ecg.zeltvo"
    wait_for_traces || fail "the recording was not shown"
    xs_keys alt+f
    xs_menu 5 >/dev/null || fail "Alt+F opened no menu"
    xs_keys v
    preview=$(xs_window 'Print Preview$' 10) || fail "File > Print Preview showed no preview"
    sleep 1
    xs_keys alt+F4
    xs_gone 'Print Preview$' 10 || fail "Alt+F4 did not close the preview"
    xs_window '^Quorvane$' 10 >/dev/null || fail "the main window did not come back"
    wait_for_traces || fail "no traces after the preview"
    sleep 0.5
    xs_keys alt+f
    xs_menu 5 >/dev/null || fail "after Alt+F4 on the preview, Alt+F opened no menu"
    xs_keys Escape Escape
    sleep 0.3
    # A shortcut reaches it too: Ctrl+P shows the print dialog.
    xs_keys ctrl+p
    xs_window '^Print$' 10 >/dev/null || fail "after Alt+F4 on the preview, Ctrl+P did nothing"
    xs_keys Escape
    xs_gone '^Print$' 10 || fail "Escape did not close the print dialog"
    ;;
  previewmax)
    xs_program "$docs/ecg.zeltvo"
    wait_for_traces || fail "the recording was not shown"
    # Maximised: the frame covers the screen, its borders off it.
    maximised() {
      local mx mw
      read -r mx _ mw _ <<<"$(xs_geometry "$xs_main")"
      [ "$mx" -le 0 ] && [ "$mw" -ge 1280 ]
    }
    wait_maximised() {
      local _
      for _ in $(seq 1 30); do
        [ "$(maximised && echo yes || echo no)" = "$1" ] && return 0
        sleep 0.1
      done
      return 1
    }
    # The caption's middle button: restore when maximised, else maximise.
    middle_button() {
      local bx by bw
      read -r bx by bw _ <<<"$(xs_geometry "$xs_main")"
      if maximised; then xs_click "$((bx + bw - 62))" "$((by + 25))"
      else xs_click "$((bx + bw - 62))" "$((by + 18))"; fi
    }
    if maximised; then
      middle_button
      wait_maximised no || fail "the caption's restore button did not restore the main window"
    fi
    middle_button
    wait_maximised yes || fail "the caption's maximise button did not maximise the main window"
    wait_for_traces || fail "no traces in the maximised window"
    xs_keys alt+f
    xs_menu 5 >/dev/null || fail "Alt+F opened no menu"
    xs_keys v
    preview=$(xs_window 'Print Preview$' 10) || fail "File > Print Preview showed no preview"
    sleep 1
    read -r x y w h <<<"$(xs_geometry "$preview")"
    [ "$w" -ge 1280 ] || fail "the preview did not take the maximised window's place ($w wide)"
    xs_grab
    read -r white dark _ <<<"$(xs_probe "$((x + 20))" "$((y + 60))" "$((w / 2 - 40))" "$((h / 3))")"
    [ "$white" -ge 300 ] && [ "$dark" -ge 5 ] ||
      fail "the preview shows no traces on its page (white, dark: $white $dark)"
    # Next and Two, the bar's second and fourth buttons: the trace view prints one page, so
    # the page stays and no second one comes beside it. Then Close, the bar's last.
    xs_click "$((x + 55))" "$((y + 42))"
    xs_click "$((x + 115))" "$((y + 42))"
    sleep 0.5
    xs_grab
    read -r white dark _ <<<"$(xs_probe "$((x + 20))" "$((y + 60))" "$((w / 2 - 40))" "$((h / 3))")"
    [ "$white" -ge 300 ] && [ "$dark" -ge 5 ] ||
      fail "the page went after clicks on the bar (white, dark: $white $dark)"
    read -r white _ _ <<<"$(xs_probe "$((x + w / 2 + 40))" "$((y + 60))" "$((w / 2 - 80))" "$((h / 3))")"
    [ "$white" -lt 100 ] || fail "a second page of a one-page printout came up ($white white)"
    xs_click "$((x + 143))" "$((y + 42))"
    xs_gone 'Print Preview$' 10 || fail "the preview's Close did not close it"
    xs_window '^Quorvane$' 10 >/dev/null || fail "the main window did not come back"
    wait_maximised yes || fail "the main window came back from the preview not maximised"
    wait_for_traces || fail "no traces after the preview"
    ;;
  navigate)
    xs_program "$docs/ecg.zeltvo"
    wait_for_traces || fail "the recording was not shown"
    xs_keys alt+c
    xs_menu 5 >/dev/null || fail "Alt+C opened no menu"
    sleep 0.5
    xs_grab
    # Black text is dark; a greyed item's text is not.
    read -r _ greyed _ <<<"$(xs_probe 209 226 52 10)"
    [ "$greyed" -le 10 ] || fail "Find Next is not greyed ($greyed)"
    for item in "Go to Start of Data:88" "Go to End of Data:108" "Continuous Auto Scale:157"; do
      read -r _ dark _ <<<"$(xs_probe 209 "${item##*:}" 95 10)"
      [ "$dark" -ge 40 ] || fail "${item%%:*} is greyed ($dark)"
    done
    xs_keys Escape Escape
    ;;
  tile)
    "$maker" --example pressure "$docs/pressure.zeltvo" || fail "no second recording written"
    xs_program "$docs/ecg.zeltvo" "$docs/pressure.zeltvo"
    wait_for_traces || fail "the recordings were not shown"
    sleep 1
    # T, the mnemonic of Tile in the Window menu.
    xs_keys alt+w
    xs_menu 5 >/dev/null || fail "Alt+W opened no menu"
    xs_keys t
    sleep 2
    xs_grab
    # The left window ends at x 639; its border strip left of the outline is plain.
    read -r _ dark _ <<<"$(xs_probe 633 140 4 440)"
    [ "$dark" -le 5 ] || fail "trace fragments on the tiled window's border ($dark)"
    ;;
  close)
    xs_program "$docs/ecg.zeltvo"
    wait_for_traces || fail "the recording was not shown"
    buttons=(950 93 80 16)
    xs_grab
    [ "$(ink "${buttons[@]}")" -gt 0 ] || fail "no caption buttons at first"
    # C, the mnemonic of Close in the File menu.
    xs_keys alt+f
    xs_menu 5 >/dev/null || fail "Alt+F opened no menu"
    xs_keys c
    gone=""
    for _ in $(seq 1 30); do
      sleep 0.2
      traces_shown && continue
      xs_grab
      [ "$(ink "${buttons[@]}")" -eq 0 ] && gone=yes && break
    done
    [ -n "$gone" ] || fail "File > Close left the document's window on the screen"
    kill -0 "$xs_program_pid" 2>/dev/null || fail "the program ended after File > Close"
    ;;
  recent)
    xs_program "$docs/ecg.zeltvo"
    wait_for_traces || fail "the recording was not shown"
    main_click "${first_window_close[@]}"
    for _ in $(seq 1 30); do
      traces_shown || break
      sleep 0.2
    done
    traces_shown && fail "closing its window left the recording shown"
    # 1, the mnemonic of the first recent file in the File menu.
    xdotool windowactivate --sync "$xs_main" 2>/dev/null
    xs_keys alt+f
    xs_menu 5 >/dev/null || fail "Alt+F opened no menu"
    xs_keys 1
    wait_for_traces || fail "File > 1 did not open the recent file"
    # The list is kept: after a restart with no file, File > 1 opens it again.
    xdotool windowactivate --sync "$xs_main" 2>/dev/null
    xs_keys alt+F4
    status=$(xs_wait_exit 100) || fail "the program did not close"
    [ "$status" -eq 0 ] || fail "the program ended with $status"
    rm -f "$XDG_STATE_HOME"/Quorvane/*/*/ZELTrevoBootLog*  # the new start writes its own
    xs_program
    traces_shown && fail "traces shown before a file was opened"
    xs_keys alt+f
    xs_menu 5 >/dev/null || fail "Alt+F opened no menu after the restart"
    xs_keys 1
    wait_for_traces || fail "File > 1 did not open the recent file after a restart"
    ;;
  comment)
    xs_program "$docs/ecg.zeltvo"
    wait_for_traces || fail "the recording was not shown"
    xs_drag 210 200 450 200
    wait_for selection_shown || fail "the drag showed no selection"
    xs_grab
    [ "$(green "${third_box[@]}")" -le 20 ] || fail "a comment box before any was added"
    # Commands > Add Comment... by the menu's mnemonics.
    xdotool windowactivate --sync "$xs_main" 2>/dev/null
    xs_keys alt+c
    xs_menu 5 >/dev/null || fail "Alt+C opened no menu"
    add_comment "first note" a
    xs_grab
    [ "$(green "${third_box[@]}")" -ge 300 ] || fail "the first comment shows no number box"
    add_comment "second note" ctrl+k
    wait_for fourth_shown || fail "the second comment shows no number box"
    xs_keys ctrl+z
    wait_for fourth_gone || fail "Ctrl+Z left the second comment"
    xs_keys ctrl+shift+z
    wait_for fourth_shown || fail "Ctrl+Shift+Z did not bring the second comment back"
    xs_keys ctrl+s
    wait_for file_has "$docs/ecg.zeltvo" "first note" "second note" ||
      fail "Ctrl+S did not write both comments into the file"
    main_click "${first_window_close[@]}"
    for _ in $(seq 1 30); do
      traces_shown || break
      sleep 0.2
    done
    traces_shown && fail "closing its window left the recording shown"
    xdotool windowactivate --sync "$xs_main" 2>/dev/null
    xs_keys alt+F4
    status=$(xs_wait_exit 100) || fail "the program did not close after the save"
    [ "$status" -eq 0 ] || fail "the program ended with $status after the save"
    rm -f "$XDG_STATE_HOME"/Quorvane/*/*/ZELTrevoBootLog*
    xs_program "$docs/ecg.zeltvo"
    wait_for_traces || fail "the saved file did not show its traces"
    wait_for fourth_shown || fail "the reopened file shows no second comment"
    ;;
  find)
    xs_program "$docs/ecg.zeltvo"
    wait_for_traces || fail "the recording was not shown"
    xs_drag 210 200 450 200
    wait_for selection_shown || fail "the drag showed no selection"
    open_find() {
      xdotool windowactivate --sync "$xs_main" 2>/dev/null
      xs_keys alt+c
      xs_menu 5 >/dev/null || fail "Alt+C opened no menu"
      xs_keys f
      xs_window '^Find and Select$' 10 >/dev/null ||
        fail "Commands > Find... showed no Find and Select dialog"
      sleep 0.3
    }
    # Cancel: the dialog goes, the selection stays.
    open_find
    xs_keys Escape
    xs_gone '^Find and Select$' 10 || fail "Escape did not close the Find and Select dialog"
    sleep 0.3
    selection_shown || fail "Cancel moved the selection"
    # "Go" is chosen: in its kind list Home, then Down to "End of file"; the description
    # follows the kind; Return is Find and closes the dialog.
    open_find
    xs_keys Tab Tab Home Down
    sleep 0.3
    xs_grab
    read -r _ dark _ <<<"$(xs_probe 436 383 140 12)"
    [ "$dark" -ge 20 ] || fail "the kind shows no description ($dark)"
    xs_keys Return
    xs_gone '^Find and Select$' 10 || fail "Find did not close the Find and Select dialog"
    # The found end of the file is the selection now: the dragged span has gone and the
    # active point's line stands at 10 s in the current channel's plot.
    wait_for find_selected_the_end ||
      fail "Find did not move the selection to the end of the file"
    ;;
  unsaved)
    cp "$docs/ecg.zeltvo" "$docs/kept.zeltvo"
    xs_program "$docs/ecg.zeltvo"
    wait_for_traces || fail "the recording was not shown"
    xs_drag 210 200 450 200
    wait_for selection_shown || fail "the drag showed no selection"
    add_comment "unsaved note" ctrl+k
    xs_keys alt+F4
    question=$(unsaved_question) || fail "closing with an unsaved comment asked nothing"
    sleep 0.3
    # Cancel, the last of Yes, No and Cancel along the question's bottom.
    read -r qx qy qw qh <<<"$(xs_geometry "$question")"
    xs_click $((qx + qw - 60)) $((qy + qh - 29))
    xs_gone '^ecg\.zeltvo$' 10 || fail "Cancel did not close the question"
    kill -0 "$xs_program_pid" 2>/dev/null || fail "Cancel on the question ended the program"
    wait_for_traces || fail "the recording went after Cancel"
    xdotool windowactivate --sync "$xs_main" 2>/dev/null
    xs_keys alt+F4
    question=$(unsaved_question) || fail "the second Alt+F4 asked nothing"
    # N, the mnemonic of No, in the question clicked into focus.
    sleep 0.3
    read -r qx qy qw qh <<<"$(xs_geometry "$question")"
    xs_click $((qx + qw / 2)) $((qy + 20))
    xs_keys n
    status=$(xs_wait_exit 100) || fail "No on the question did not end the program"
    [ "$status" -eq 0 ] || fail "the program ended with $status"
    cmp -s "$docs/ecg.zeltvo" "$docs/kept.zeltvo" || fail "No changed the file"
    echo "PASS: $journey"
    exit 0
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
