# Journey "displaysettings", sourced by journeys_xvfb.sh:
# Setup > Display Settings by keys: "Black background" switched on and OK'd turns the traces'
# paper black, and the dialog opened again shows the box checked; Cancel keeps it; Ctrl+Z
# brings the white paper back (and the box unchecked) and Ctrl+Shift+Z the black. Graticule "Hide" takes the grid off the
# traces, "Dot graticule" leaves only dots where the ticks cross, "Draw comment lines" off
# takes the comments' lines away, "Draw text labels" off their numbers, and a colour of the
# graticule button's popup draws the grid in it; each comes back with Ctrl+Z. After Save As
# and a new start the saved file shows what was set.
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"
# The traces' area of both bands, clear of the titles and the scales.
area=(120 160 860 380)
share() { xs_grab; xs_colour_share "${area[@]}" "$@"; }
# The graticule's colour as the settings give it by default.
grid=(64 255 255)
# The comment lines of the recording (green, dotted) in a thin column at each comment.
comment_share() { xs_grab; python3 - "$xs_tmp/screen.xwd" "${area[@]}" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
h = struct.unpack('>25I', data[:100])
size, width, height, line, colours = h[0], h[4], h[5], h[12], h[19]
x, y, w, hh = (int(v) for v in sys.argv[2:6])
pixels = data[size + colours * 12:]
best = 0
for xx in range(max(0, x), min(width, x + w)):
    n = 0
    for yy in range(max(0, y), min(height, y + hh)):
        o = yy * line + 4 * xx
        b, g, r = pixels[o], pixels[o + 1], pixels[o + 2]
        n += (r, g, b) == (0, 128, 0)
    best = max(best, n)
print(best)
PY
}
white_paper() { [ "$(share 255 255 255)" -ge 500 ]; }
black_paper() { [ "$(share 0 0 0)" -ge 500 ]; }
undo() { xdotool windowactivate --sync "$xs_main" 2>/dev/null; xs_keys ctrl+z; }
redo() { xdotool windowactivate --sync "$xs_main" 2>/dev/null; xs_keys ctrl+shift+z; }

white_paper || fail "the traces' paper is not white at first ($(share 255 255 255))"
black_paper && fail "a new document opened with a black background"
xs_shot "$xs_tmp/display-before.png"
dialog=$(open_display_settings) || exit 1
background_checked "$dialog" && fail "a new document's dialog shows a black background"
xs_keys alt+k
background_checked "$dialog" || fail "Alt+K did not check Black background"
xs_keys Return
xs_gone '^Display Settings$' 10 || fail "OK did not close the dialog"
wait_for black_paper || fail "Black background OK'd left the paper white ($(share 0 0 0))"
xs_shot "$xs_tmp/display-black.png"
dialog=$(open_display_settings) || exit 1
background_checked "$dialog" || fail "the background OK'd was not kept"
xs_keys alt+k
xs_keys Escape
xs_gone '^Display Settings$' 10 || fail "Escape did not close the dialog"
dialog=$(open_display_settings) || exit 1
background_checked "$dialog" || fail "Cancel changed the background"
xs_keys Escape
xs_gone '^Display Settings$' 10 || fail "Escape did not close the dialog"
black_paper || fail "Cancel changed the paper"
undo
wait_for white_paper || fail "Ctrl+Z did not bring the white paper back"
redo
wait_for black_paper || fail "Ctrl+Shift+Z did not make the paper black again"
undo
wait_for white_paper || fail "Ctrl+Z did not bring the white paper back"
dialog=$(open_display_settings) || exit 1
background_checked "$dialog" && fail "after Ctrl+Z the dialog still shows a black background"
xs_keys Escape
xs_gone '^Display Settings$' 10 || fail "Escape did not close the dialog"

# The graticule: shown in its colour, hidden by "Hide", back by Ctrl+Z.
grid_lines=$(share "${grid[@]}")
[ "$grid_lines" -ge 5 ] || fail "no graticule in its colour on the traces ($grid_lines)"
open_display_settings >/dev/null
xs_keys alt+h Return
xs_gone '^Display Settings$' 10 || fail "OK did not close the dialog"
wait_for eval '[ "$(share "${grid[@]}")" -eq 0 ]' || fail "Hide left the graticule drawn"
undo
wait_for eval '[ "$(share "${grid[@]}")" -ge $((grid_lines / 2)) ]' ||
  fail "Ctrl+Z did not bring the graticule back"
# Dots: far fewer graticule pixels, none along the rows.
open_display_settings >/dev/null
xs_keys alt+o Return
xs_gone '^Display Settings$' 10 || fail "OK did not close the dialog"
wait_for eval '[ "$(share "${grid[@]}")" -lt $((grid_lines / 4)) ]' ||
  fail "Dot graticule left the graticule's lines ($(share "${grid[@]}") of $grid_lines)"
[ "$(share "${grid[@]}")" -ge 1 ] || fail "Dot graticule left no dots"
undo
wait_for eval '[ "$(share "${grid[@]}")" -ge $((grid_lines / 2)) ]' ||
  fail "Ctrl+Z did not bring the graticule's lines back"

# Comment lines: the dotted green column of each comment goes with the box unticked.
lines=$(comment_share)
[ "$lines" -ge 40 ] || fail "no comment line on the traces ($lines)"
open_display_settings >/dev/null
xs_keys alt+n Return
xs_gone '^Display Settings$' 10 || fail "OK did not close the dialog"
wait_for eval '[ "$(comment_share)" -lt 10 ]' || fail "the comment lines stayed ($(comment_share))"
undo
wait_for eval '[ "$(comment_share)" -ge 40 ]' || fail "Ctrl+Z did not bring the comment lines back"

# Text labels: the comments' numbers at the top of their band go with "Draw text labels"
# off (the comment lines stay).
# The number of the first comment stands just right of its line at 1 s.
trace_window || fail "no document window on the screen"
label=($(($(time_x 1) + 2)) $((plot_top + 17)) 10 14)
label_share() { xs_grab; xs_colour_share "${label[@]}" 0 128 0; }
[ "$(label_share)" -ge 30 ] || fail "no comment number on the traces ($(label_share))"
open_display_settings >/dev/null
xs_keys alt+x Return
xs_gone '^Display Settings$' 10 || fail "OK did not close the dialog"
wait_for eval '[ "$(label_share)" -eq 0 ]' || fail "the comment numbers stayed ($(label_share))"
[ "$(comment_share)" -ge 40 ] || fail "the comment lines went with the labels"
undo
wait_for eval '[ "$(label_share)" -ge 30 ]' || fail "Ctrl+Z did not bring the comment numbers back"

# The graticule's colour: the swatch's popup (opened by a press, a colour taken where the
# button is released) and OK draw the graticule in the colour chosen; Ctrl+Z brings the
# first colour back.
green=(69 255 43)
dialog=$(open_display_settings) || exit 1
read -r dlx dly _ <<<"$(xs_geometry "$dialog")"
xdotool mousemove $((dlx + 150)) $((dly + 244)) mousedown 1
xs_menu 5 >/dev/null || { xdotool mouseup 1; fail "the graticule's colour button opened no popup"; }
xdotool mousemove $((dlx + 130)) $((dly + 40))
sleep 0.2
xdotool mouseup 1
sleep 0.3
xs_keys Return
xs_gone '^Display Settings$' 10 || fail "OK did not close the dialog"
wait_for eval '[ "$(share "${grid[@]}")" -eq 0 ] && [ "$(share "${green[@]}")" -ge 5 ]' ||
  fail "the graticule is not drawn in the colour chosen ($(share "${grid[@]}"), $(share "${green[@]}"))"
undo
wait_for eval '[ "$(share "${grid[@]}")" -ge $((grid_lines / 2)) ] && [ "$(share "${green[@]}")" -eq 0 ]' ||
  fail "Ctrl+Z did not bring the graticule's colour back"

# Black again, then Save As and a new start: the saved file shows it black.
open_display_settings >/dev/null
xs_keys alt+k Return
xs_gone '^Display Settings$' 10 || fail "OK did not close the dialog"
wait_for black_paper || fail "Black background OK'd again left the paper white ($(share 0 0 0))"
main_click "${file_title[@]}"
xs_menu 5 >/dev/null || fail "clicking File opened no menu"
xs_click "${save_as_item[@]}"
xs_window '^Save As$' 10 >/dev/null || fail "File > Save As showed no dialog"
sleep 0.3
xs_type "$docs/black.zeltvo"
xs_keys Return
xs_gone '^Save As$' 10 || fail "the Save As dialog did not close"
wait_for test -s "$docs/black.zeltvo" || fail "Save As wrote no file"
xdotool windowactivate --sync "$xs_main" 2>/dev/null
xs_keys alt+F4
xs_wait_exit 100 || fail "the program did not close after the save"
status=$xs_status
[ "$status" -eq 0 ] || fail "the program ended with $status after the save"
rm -f "$XDG_STATE_HOME"/Quorvane/*/*/ZELTrevoBootLog*
xs_program --dark "$docs/black.zeltvo"
wait_for black_paper || fail "the saved file opened with white paper ($(share 0 0 0))"
xs_shot "$xs_tmp/display-reopened.png"
