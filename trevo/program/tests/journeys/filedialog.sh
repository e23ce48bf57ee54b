# Journey "filedialog", sourced by journeys_xvfb.sh:
# File > Open shows the file dialog drawn on the screen with the folder it looks in, its
# folder list (the way up, then the files of the folder typed, one row each), its file name
# field and its buttons; a click on a file's row puts its name in the field and Return opens
# it; File > Save As starts with the recording's kind and offers the settings and text kinds
# after it, each listing its own files; it lists the folder's sub-folder after the way up, a
# double-click on it opens it (only the way up listed) and shows the longer folder above the
# list, a double-click on the way up goes back, and the name typed in the sub-folder saves
# the recording there

# The rows of text in a rectangle "x y w h" of the last grab: the middle of each band of
# lines holding dark pixels, one a line, top to bottom.
text_rows() {
  python3 - "$xs_tmp/screen.xwd" "$@" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
h = struct.unpack('>25I', data[:100])
size, width, height, line, colours = h[0], h[4], h[5], h[12], h[19]
x, y, w, hh = (int(v) for v in sys.argv[2:6])
pixels = data[size + colours * 12:]
inked = []
for yy in range(max(0, y), min(height, y + hh)):
    row = pixels[yy * line:(yy + 1) * line]
    inked.append(any(max(row[4 * xx:4 * xx + 3]) < 100 for xx in range(max(0, x), min(width, x + w))))
start = None
for i, on in enumerate(inked + [False]):
    if on and start is None:
        start = i
    elif not on and start is not None:
        if i - start >= 4:
            print(y + (start + i) // 2)
        start = None
PY
}

# The folder list of the dialog $1 below its first row (the way up, "../"): its left part,
# where the names are.
list_box() {
  local x y w h
  read -r x y w h <<<"$(xs_geometry "$1")"
  echo $((x + 14)) $((y + 81)) $((w / 3)) $((h * 2 / 5 - 18))
}
# The dark share of the dialog $1's strip from $2 pixels below its top, $3 high, between its
# sides less 14 pixels, or only the left third of that with "third" as $4, in a new grab.
dark_strip() {
  local x y w h width
  read -r x y w h <<<"$(xs_geometry "$1")"
  width=$((w - 28))
  [ "${4:-}" = third ] && width=$((w / 3))
  xs_grab
  read -r _ dark _ <<<"$(xs_probe $((x + 14)) $((y + $2)) "$width" "$3")"
  echo "$dark"
}
# The list's first row: "../" in dark pixels (thin and smooth: a few).
way_up_shown() { [ "$(dark_strip "$1" 68 12 third)" -ge 1 ]; }
# The line above the list that names the folder looked in.
folder_ink() { dark_strip "$1" 38 20; }

# Opens the file dialog titled $1 by the keys after $2, checks it as drawn, and opens the
# folder $2 typed into it; prints the dialog.
file_dialog() {
  local title=$1 folder=$2 dialog
  shift 2
  xdotool windowactivate --sync "$xs_main" 2>/dev/null
  xs_keys "$@"
  dialog=$(xs_shown "^$title\$" "$*" 10 "$xs_main") || exit 1
  sleep 0.3
  xs_type "$folder"
  xs_keys Return
  echo "$dialog"
}

# Waits until the list shows $2 rows of names; prints their middles.
rows_shown() {
  local _ rows
  for _ in $(seq 1 30); do
    xs_grab
    rows=$(text_rows $(list_box "$1"))
    [ "$(echo "$rows" | grep -c .)" -eq "$2" ] && echo "$rows" && return 0
    sleep 0.2
  done
  echo "$rows"
  return 1
}

xs_program
dialog=$(file_dialog Open "$docs" ctrl+o) || exit 1
read -r lx ly lw lh <<<"$(list_box "$dialog")"
# The folder holds cut, ecg and noise (.zeltvo): three rows after the way up, in that order.
rows=$(rows_shown "$dialog" 3) ||
  fail "the folder list does not show the folder's three recordings ($(echo $rows))"
way_up_shown "$dialog" || fail "the folder list does not start with the way up"
[ "$(folder_ink "$dialog")" -ge 5 ] || fail "the folder looked in is not shown above the list"
xs_grab
read -r white dark _ <<<"$(xs_probe "$lx" "$ly" "$lw" "$lh")"
[ "$white" -ge 500 ] || fail "the folder list is not drawn white ($white)"
# Below the list: the file name field (white), the labels and the buttons (text on the face).
read -r dx dy dw dh <<<"$(xs_geometry "$dialog")"
read -r white dark _ <<<"$(xs_probe "$dx" $((ly + lh + 40)) "$dw" $((dy + dh - ly - lh - 40)))"
[ "$white" -ge 30 ] && [ "$dark" -ge 5 ] ||
  fail "no file name field and buttons below the list ($white white, $dark dark)"
# A click on the second row, ecg.zeltvo, then Return opens it.
ecg_row=$(echo "$rows" | sed -n 2p)
xs_click $((lx + 30)) "$ecg_row"
xs_keys Return
xs_gone '^Open$' 10 || fail "Return after a click on ecg.zeltvo in the list left the dialog open"
wait_for_traces || fail "the recording chosen by a click in the list was not shown"

# Save As: a sub-folder listed first after the way up, opened by a double-click.
mkdir "$docs/kept"
# Two settings files and a text file beside the recordings: each kind lists its own.
: >"$docs/a.zelset"
: >"$docs/b.zelset"
: >"$docs/notes.txt"
dialog=$(file_dialog 'Save As' "$docs" alt+f a) || exit 1
read -r lx ly lw lh <<<"$(list_box "$dialog")"
rows=$(rows_shown "$dialog" 4) ||
  fail "Save As does not start with the recording kind: the sub-folder and the three recordings ($(echo $rows))"
# "Save as type" lists the kinds a recording can be saved as, the recording's first: the next
# is the settings kind (the sub-folder and two .zelset files), then the text kind (the
# sub-folder and notes.txt); back at the first, the recordings again.
xs_keys alt+t Down
rows_shown "$dialog" 3 >/dev/null ||
  fail "the second kind of Save As does not list the two settings files"
xs_keys Down
rows_shown "$dialog" 2 >/dev/null || fail "the third kind of Save As does not list the text file"
xs_keys Home
rows=$(rows_shown "$dialog" 4) ||
  fail "back at the first kind, Save As does not list the recordings ($(echo $rows))"
xs_keys alt+n
first=$(echo "$rows" | sed -n 1p)
# The way up lies a row above the first name.
up=$((2 * first - $(echo "$rows" | sed -n 2p)))
ink_docs=$(folder_ink "$dialog")
xdotool mousemove $((lx + 30)) "$first" click --repeat 2 --delay 80 1
sleep 0.3
rows_shown "$dialog" 0 >/dev/null || fail "a double-click on the sub-folder did not open it"
way_up_shown "$dialog" || fail "the sub-folder's list does not offer the way up"
ink_kept=$(folder_ink "$dialog")
[ "$ink_kept" -gt "$ink_docs" ] ||
  fail "the folder line did not grow by the sub-folder's name ($ink_docs, then $ink_kept)"
# The way up goes back to the recordings' folder, and the sub-folder opens again.
xdotool mousemove $((lx + 30)) "$up" click --repeat 2 --delay 80 1
sleep 0.3
rows_shown "$dialog" 4 >/dev/null || fail "a double-click on the way up did not go back up"
[ "$(folder_ink "$dialog")" -eq "$ink_docs" ] ||
  fail "back up, the folder line does not show the recordings' folder as before"
xdotool mousemove $((lx + 30)) "$first" click --repeat 2 --delay 80 1
sleep 0.3
rows_shown "$dialog" 0 >/dev/null || fail "a second double-click on the sub-folder did not open it"
xs_keys alt+n End shift+Home
xs_type "copy.zeltvo"
xs_keys Return
xs_gone '^Save As$' 10 || fail "the name typed in the sub-folder did not save"
for _ in $(seq 1 50); do
  [ -s "$docs/kept/copy.zeltvo" ] && break
  sleep 0.1
done
[ -s "$docs/kept/copy.zeltvo" ] || fail "nothing was saved in the sub-folder chosen by double-click"
