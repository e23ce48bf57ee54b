#!/usr/bin/env bash
# User journeys: the real program on a virtual X server with a window manager, driven only by
# key presses and clicks (xdotool), each checking what a user would see on the screen and
# find in the files written. One journey a run, on its own display with its own folders.
#   journeys_xvfb.sh JOURNEY <quorvane> <recording_maker>
# Journeys: one file each in journeys/, named for the journey, sourced after the set-up below;
# its first lines say what it checks.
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

# The view of a recording: a mostly white plot area with trace pixels (dark or in the
# channels' colours) in it.
traces_shown() {
  xs_grab
  read -r white dark coloured <<<"$(xs_probe 80 140 700 420)"
  [ "$white" -ge 400 ] && [ $((dark + coloured)) -ge 10 ]
}
wait_for_traces() {
  local _
  for _ in $(seq 1 30); do
    traces_shown && return 0
    sleep 0.2
  done
  return 1
}

# Where the active document window and its trace view are on the screen, found in a new grab:
# the window's frame (the first and last row of the active frame colour, 100 pixels or more in
# a row) as tw_left tw_top tw_right tw_bottom; the traces' plot, the white inside it (its
# columns at 0 s and at the recording's end, its first and last row), as plot_left plot_right
# plot_top plot_bottom (the paper, its title strips and whatever is drawn on it: all but the
# face's grey), and plot_split, the line between the first and the second channel.
# From those: close_button, minimise_button and float_button, the caption's buttons, as "x y";
# caption_buttons and caption_title, the rectangles of the caption's buttons and its title.
# Fails (status 1) when no document window is seen.
trace_window() {
  local found
  xs_grab
  found=$(python3 - "$xs_tmp/screen.xwd" <<'PY'
import re, struct, sys
data = open(sys.argv[1], 'rb').read()
h = struct.unpack('>25I', data[:100])
size, width, height, line, colours = h[0], h[4], h[5], h[12], h[19]
px = data[size + colours * 12:]
frame = re.compile(rb'(?:\xb5\x74\x55.){100,}', re.S)
def at(x, y):
    o = y * line + 4 * x
    return px[o + 2], px[o + 1], px[o]
top = bottom = None
for y in range(height):
    row = px[y * line:y * line + width * 4]
    for m in frame.finditer(row):
        if m.start() % 4 == 0:
            if top is None:
                top, start, end = y, m.start() // 4, m.end() // 4
            bottom = y
            break
if top is None or bottom - top < 100:
    sys.exit(1)
# The frame's corners are rounded: its sides are looked for half-way down.
mid = (top + bottom) // 2
sides = [x for x in range(max(0, start - 8), min(width, end + 8)) if at(x, mid) == (85, 116, 181)]
if not sides:
    sys.exit(1)
left, right = min(sides), max(sides)
# The plot's columns: not the face's grey in nearly all the rows of the window's middle half
# (the axis labels' white boxes are a few rows each).
face = (240, 240, 240)
rows = range(top + (bottom - top) // 4, bottom - (bottom - top) // 4, 3)
xs = [x for x in range(left + 4, right - 3)
      if sum(at(x, y) != face for y in rows) * 10 >= 8 * len(rows)]
if not xs:
    sys.exit(1)
pl, pr = min(xs), max(xs)
# Its rows: the paper's ends in five columns across it, the middle ones taken.
ends = []
for x in range(pl + 1, pr, max(1, (pr - pl) // 5)):
    ys = [y for y in range(top + 4, bottom - 3) if at(x, y) != face]
    if ys:
        # The paper goes on past a trace's few pixels, not past the axis below it.
        last = ys[0]
        for y in ys[1:]:
            if y - last > 6:
                break
            last = y
        ends.append((ys[0], last, x))
if not ends:
    sys.exit(1)
pt = sorted(e[0] for e in ends)[len(ends) // 2]
pb = sorted(e[1] for e in ends)[len(ends) // 2]
split = next((y for x in (e[2] for e in ends) for y in range(pt, pb)
              if at(x, y) == (192, 192, 192)), (pt + pb) // 2)
print(left, top, right, bottom, pl, pr, pt, pb, split)
PY
) || return 1
  read -r tw_left tw_top tw_right tw_bottom plot_left plot_right plot_top plot_bottom plot_split \
    <<<"$found"
  close_button=($((tw_right - 17)) $((tw_top + 13)))
  float_button=($((tw_right - 125)) $((tw_top + 13)))
  minimise_button=($((tw_right - 90)) $((tw_top + 13)))
  caption_buttons=($((tw_right - 84)) $((tw_top + 5)) 80 16)
  caption_title=($((tw_left + 22)) $((tw_top + 6)) 130 14)
}
# Clicks the close button of the document window in front.
close_document_window() {
  trace_window || fail "no document window on the screen to close"
  xs_click "${close_button[@]}"
}
# The screen column of a time in seconds (decimals allowed) on the plot of the recording's
# 10 s, after trace_window.
time_x() {
  awk -v t="$1" -v l="$plot_left" -v r="$plot_right" 'BEGIN { printf "%d\n", l + t * (r - l) / 10 + 0.5 }'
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

# The shading of a selection in the first channel's band.
selection_shown() {
  xs_grab
  [ "$(xs_colour_share 210 140 230 200 204 228 255)" -ge 300 ]
}
# After Find of "End of file": no dragged span, and the active point's line (0, 96, 192) in
# one column near 10 s (the plot's right end) of the first channel's plot.
find_selected_the_end() {
  selection_shown && return 1
  [ -n "${plot_right:-}" ] || trace_window || return 1
  local x
  for x in $(seq $((plot_right - 10)) $((plot_right + 2))); do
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
  xs_shown '^New Document$' "File > New with a recording open" 10 "$xs_main" >/dev/null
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

# Whether the window $1 has the keyboard focus: keys typed now go to it.
has_focus() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
# A digest of the pixels of a rectangle "x y w h" of the last grab.
region_digest() {
  python3 - "$xs_tmp/screen.xwd" "$@" <<'PY'
import hashlib, struct, sys
data = open(sys.argv[1], 'rb').read()
h = struct.unpack('>25I', data[:100])
size, width, height, line, colours = h[0], h[4], h[5], h[12], h[19]
x, y, w, hh = (int(v) for v in sys.argv[2:6])
pixels = data[size + colours * 12:]
d = hashlib.md5()
for yy in range(max(0, y), min(height, y + hh)):
    d.update(pixels[yy * line + 4 * max(0, x):yy * line + 4 * min(width, x + w)])
print(d.hexdigest())
PY
}
# Waits (up to 10 s) until a rectangle "x y w h" of the screen is the same in two grabs in a
# row: what was drawing there is done. With a fifth argument, a digest of the rectangle as it
# was before, it also waits until the rectangle differs from that.
region_settled() {
  local last="" now _
  for _ in $(seq 1 50); do
    xs_grab
    now=$(region_digest "$1" "$2" "$3" "$4")
    [ "$now" = "$last" ] && [ "$now" != "${5:-}" ] && return 0
    last=$now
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
  xs_shown '^Open$' "File > Open" 10 "$xs_main" >/dev/null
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
  xs_shown '^Display Settings$' "Setup > Display Settings" 10 "$xs_main"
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
    for id in $(xs_search --onlyvisible --name '^Quorvane$'); do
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
    for id in $(xs_search --onlyvisible --name '^Quorvane$'); do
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
  xs_drawn "$dialog" "$xs_main" || fail "the question of Delete $xs_why"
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
# dragged from 210 to 450, under the first channel's title strip.
third_box=(332 133 10 12)
fourth_box=(332 150 10 12)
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
  xs_shown '^Add Comment$' "$*" 10 "$xs_main" >/dev/null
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
# The message that the first row of a data pad without columns keeps only the selection:
# drawn over the main window, with its text; Return closes it.
pad_without_columns_told() {
  local id mx my
  id=$(xs_window '^Add to Data Pad$' 10) || fail "the first row of a pad without columns said nothing"
  xs_drawn "$id" "$xs_main" || fail "the message about a pad without columns $xs_why"
  read -r mx my _ <<<"$(xs_geometry "$id")"
  xs_grab
  read -r _ dark _ <<<"$(xs_probe $((mx + 40)) $((my + 30)) 200 30)"
  [ "$dark" -ge 10 ] || fail "the message about a pad without columns shows no text ($dark)"
  xs_keys Return
  xs_gone '^Add to Data Pad$' 10 || fail "Return did not close the message about a pad without columns"
}
unsaved_question() {
  local id
  id=$(xs_window '^ecg\.zeltvo$' 10) || return 1
  xs_drawn "$id" "$xs_main" || fail "the question about the unsaved changes $xs_why"
  echo "$id"
}
# Asks for the clipboard's text in the background, into the file given; the reader's process
# in $reader.
request_text() {
  timeout 40 xclip -selection clipboard -t text/plain -o >"$1" 2>/dev/null &
  reader=$!
}
# Waits for that reader (up to 15 s): fails when it gives nothing or is still waiting.
wait_for_reader() {
  local _
  for _ in $(seq 1 150); do
    kill -0 "$reader" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$reader" 2>/dev/null; then
    kill "$reader" 2>/dev/null
    wait "$reader" 2>/dev/null
    return 1
  fi
  wait "$reader"
}
# The copied text's columns: the most tab-separated fields of a line.
text_columns() {
  awk -F'\t' 'NF > n { n = NF } END { print n + 0 }' "$1"
}
# Ctrl+C over the trace view; the text options it asks, drawn over the main window, are
# answered with the keys given (Return when none); then the wait until the clipboard offers
# text.
copy_selection() {
  local _
  xdotool windowactivate --sync "$xs_main" 2>/dev/null
  xs_keys ctrl+c
  xs_shown 'Data to Text$' "Ctrl+C" 15 "$xs_main" >/dev/null
  sleep 0.3
  xs_keys "${@:-Return}"
  xs_gone 'Data to Text$' 10 || fail "the text options did not close after: ${*:-Return}"
  for _ in $(seq 1 30); do
    xclip -selection clipboard -t TARGETS -o 2>/dev/null | grep -q '^text/plain' && return 0
    sleep 0.2
  done
  return 1
}

# Selects from $1 to $2 seconds of ecg.zeltvo through Commands > Set Selection... ("As
# seconds" checked, the start and end typed), then closes the dialog with Escape.
select_seconds() {
  xdotool windowactivate --sync "$xs_main" 2>/dev/null
  xs_keys alt+c
  xs_menu 5 >/dev/null || fail "Alt+C opened no menu"
  xs_keys s
  xs_window '^Set Selection - ecg' 10 >/dev/null || fail "Commands > Set Selection... showed no dialog"
  sleep 0.5
  xs_keys alt+a
  xs_keys alt+s shift+Home
  xs_type "$1"
  xs_keys alt+e shift+Home
  xs_type "$2"
  sleep 2
  xs_keys Escape
  xs_gone '^Set Selection - ' 10 || fail "Escape did not close the Set Selection dialog"
}
# The window $1 drawn over the main window: it lies within the main window's sides and below
# its top, and its rectangle holds 100 or more pixels of ink.
dialog_shown() {
  local x y w h mx my mw mh
  read -r x y w h <<<"$(xs_geometry "$1")"
  read -r mx my mw mh <<<"$(xs_geometry "$xs_main")"
  [ "$x" -ge "$mx" ] && [ $((x + w)) -le $((mx + mw)) ] && [ "$y" -ge "$my" ] || return 1
  xs_grab
  [ "$(ink "$x" "$y" "$w" "$h")" -ge 100 ]
}
# Thousandths of the pixels of the rectangle x y w h (every second row and column) that
# differ between two captures: screen_diff A.xwd B.xwd x y w h.
screen_diff() {
  python3 - "$1" "$2" "${@:3}" <<'PY'
import struct, sys
def load(path):
    data = open(path, 'rb').read()
    h = struct.unpack('>25I', data[:100])
    return data[h[0] + h[19] * 12:], h[12]
a, line = load(sys.argv[1])
b, _ = load(sys.argv[2])
x, y, w, hh = (int(v) for v in sys.argv[3:7])
diff = total = 0
for yy in range(y, y + hh, 2):
    for xx in range(x, x + w, 2):
        o = yy * line + 4 * xx
        total += 1
        diff += a[o:o + 3] != b[o:o + 3]
print(diff * 1000 // (total or 1))
PY
}
# A new grab kept as $xs_tmp/NAME.xwd for screen_diff.
keep_screen() { xs_grab; cp "$xs_tmp/screen.xwd" "$xs_tmp/$1.xwd"; }
# Waits (up to 6 s) for the desktop's clipboard to offer a picture (image/png) and writes it
# to the file given; fails when none came.
clipboard_png() {
  local _
  for _ in $(seq 1 30); do
    if xclip -selection clipboard -t TARGETS -o 2>/dev/null | grep -q '^image/png$'; then
      xclip -selection clipboard -t image/png -o >"$1" 2>/dev/null && [ -s "$1" ] && return 0
    fi
    sleep 0.2
  done
  return 1
}
# Runs the Python check read from standard input over the PNG file given, decoded first by
# pngrows.py (w, h, bpp, stride, rows); its status is the check's.
png_check() {
  { cat "$(dirname "$0")/pngrows.py"; cat; } | python3 - "$1"
}

[ -f "$(dirname "$0")/journeys/$journey.sh" ] || fail "no journey $journey"
source "$(dirname "$0")/journeys/$journey.sh"

# Every journey ends as a user ends: Alt+F4, and the questions on the way out answered No,
# for as long as the program runs (a sanitizer build on a loaded machine can ask late, and
# checks its memory for a while after its last window).
xdotool windowactivate --sync "$xs_main" 2>/dev/null
xs_keys alt+F4
for _ in $(seq 1 120); do
  kill -0 "$xs_program_pid" 2>/dev/null || break
  xdotool key n 2>/dev/null
  sleep 0.25
done
xs_wait_exit 150 || fail "the program did not close when asked"
status=$xs_status
[ "$status" -eq 0 ] || fail "the program ended with $status"
echo "PASS: $journey"
