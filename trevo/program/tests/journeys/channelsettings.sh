# Journey "channelsettings", sourced by journeys_xvfb.sh:
# Ctrl+Y opens the Channel Settings dialog (drawn where its template places it, near the main
# window's corner, not centred), its grid showing the recording's channels;
# the first title's edit box is open, and F2 and typing show the new text in it;
# Escape and OK close it (Return stays in the grid's editor); a click on the first channel's
# Color cell and on a colour of its
# popup, then OK, draws that channel's trace in the new colour, and Ctrl+Z takes it back;
# the thickest line of the Style cell's popup draws it thick, and Ctrl+Z thin again;
# a click on a title cell opens its editor and typing goes there
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"
trace_window || fail "no document window on the screen"
xdotool windowactivate --sync "$xs_main" 2>/dev/null
xs_keys ctrl+y
dialog=$(xs_shown '^Channel Settings$' "Ctrl+Y" 10) || exit 1
sleep 0.5
# The grid lists the recording's two channels: their colour swatches in the Color column.
read -r x y _ <<<"$(xs_geometry "$dialog")"
xs_grab
read -r white dark coloured <<<"$(xs_probe $((x + 745)) $((y + 60)) 28 28)"
[ "$coloured" -ge 300 ] || fail "the Channel Settings grid shows no channel colours ($coloured)"
# The first title's edit box is open with its text selected; F2 and typing replace it, the
# typed text and the caret in the box (not hidden behind the cell).
[ "$(xs_colour_share $((x + 74)) $((y + 58)) 40 14 0 120 215)" -ge 100 ] ||
  fail "the first title's edit box is not open with its text selected"
xs_keys F2
xs_type "Heart"
sleep 0.3
xs_shot "$xs_tmp/channelsettings-f2.png"
[ "$(xs_colour_share $((x + 74)) $((y + 58)) 40 14 0 120 215)" -eq 0 ] ||
  fail "typing after F2 left the old title selected"
read -r _ dark _ <<<"$(xs_probe $((x + 74)) $((y + 58)) 40 14)"
[ "$dark" -ge 20 ] || fail "the text typed after F2 is not in the edit box ($dark)"
xs_keys Escape
xs_gone '^Channel Settings$' 10 || fail "Escape did not close Channel Settings"
wait_for_traces || fail "the traces went after Escape"
xdotool windowactivate --sync "$xs_main" 2>/dev/null
xs_keys alt+s
xs_menu 5 >/dev/null || fail "Alt+S opened no menu"
xs_keys c
dialog=$(xs_shown '^Channel Settings$' "Setup > Channel Settings" 10) || exit 1
sleep 0.3
# Return stays in the grid (its editor takes every key); the OK button closes.
read -r x y _ <<<"$(xs_geometry "$dialog")"
xs_keys Return
xs_window '^Channel Settings$' 2 >/dev/null || fail "Return in the grid closed the dialog"
xs_click $((x + 904)) $((y + 422))
xs_gone '^Channel Settings$' 10 || fail "OK did not close Channel Settings"
wait_for_traces || fail "the traces went after OK"

# The share of the ECG band's pixels in a colour "r g b".
ecg_share() {
  xs_grab
  xs_colour_share $((plot_left - 2)) $((plot_top + 4)) $((plot_right - plot_left - 6)) \
    $((plot_split - plot_top - 10)) "$@"
}
[ "$(ecg_share 213 0 0)" -ge 3 ] || fail "the ECG trace is not drawn in its channel's red"
xdotool windowactivate --sync "$xs_main" 2>/dev/null
xs_keys ctrl+y
dialog=$(xs_shown '^Channel Settings$' "Ctrl+Y" 10) || exit 1
sleep 0.5
read -r x y _ <<<"$(xs_geometry "$dialog")"
# The title cell of the second channel takes a click and typed text.
xs_click $((x + 200)) $((y + 82))
xs_type "Breath"
xs_grab
read -r _ dark _ <<<"$(xs_probe $((x + 132)) $((y + 76)) 34 12)"
[ "$dark" -ge 20 ] || fail "a click on a title cell opened no editor for the typed text ($dark)"
# The Color cell of the first channel opens the colour popup; its sixth colour is dark green.
xs_click $((x + 770)) $((y + 64))
sleep 0.4
xs_grab
[ "$(xs_colour_share $((x + 760)) $((y + 158)) 50 10 14 106 0)" -ge 300 ] ||
  fail "a click on the Color cell opened no colour popup"
# The colour chooser is drawn on the screen, inside it, with its swatches.
chooser=$(xs_menu 5) || fail "the colour popup is no window on the screen"
xs_drawn "$chooser" || fail "the colour popup: $xs_why"
xs_click $((x + 787)) $((y + 163))
sleep 0.3
xs_grab
# The Style cell draws its line in the channel's new colour.
[ "$(xs_colour_share $((x + 797)) $((y + 60)) 34 9 14 106 0)" -ge 20 ] ||
  fail "the chosen colour is not in the Style cell"
xs_click $((x + 904)) $((y + 422))
xs_gone '^Channel Settings$' 10 || fail "OK did not close Channel Settings"
wait_for_traces || fail "the traces went after OK"
sleep 0.3
[ "$(ecg_share 14 106 0)" -ge 3 ] || fail "the ECG trace is not drawn in the colour chosen"
[ "$(ecg_share 213 0 0)" -eq 0 ] || fail "the ECG trace is still red after OK"
xdotool windowactivate --sync "$xs_main" 2>/dev/null
xs_keys ctrl+z
sleep 0.5
[ "$(ecg_share 213 0 0)" -ge 3 ] || fail "Ctrl+Z did not bring the ECG trace's red back"
[ "$(ecg_share 14 106 0)" -eq 0 ] || fail "the chosen colour stayed after Ctrl+Z"

# The Style cell's popup: its thickest line (the last of the right-hand column), then OK,
# draws the ECG trace thick (far more of the band in its red); Ctrl+Z gives the thin line.
thin=$(ecg_share 213 0 0)
xdotool windowactivate --sync "$xs_main" 2>/dev/null
xs_keys ctrl+y
dialog=$(xs_window '^Channel Settings$' 10) || fail "Ctrl+Y showed no Channel Settings dialog"
sleep 0.5
read -r x y _ <<<"$(xs_geometry "$dialog")"
xs_click $((x + 814)) $((y + 64))
sleep 0.4
xs_grab
[ "$(xs_colour_share $((x + 880)) $((y + 160)) 80 8 213 0 0)" -ge 300 ] ||
  fail "a click on the Style cell opened no popup of line styles"
xs_click $((x + 917)) $((y + 164))
sleep 0.3
xs_click $((x + 904)) $((y + 422))
xs_gone '^Channel Settings$' 10 || fail "OK did not close Channel Settings"
wait_for eval '[ "$(ecg_share 213 0 0)" -ge $((3 * thin)) ]' ||
  fail "the ECG trace is not drawn thick after the style was chosen ($thin, then $(ecg_share 213 0 0))"
xdotool windowactivate --sync "$xs_main" 2>/dev/null
xs_keys ctrl+z
wait_for eval '[ "$(ecg_share 213 0 0)" -lt $((2 * thin)) ]' ||
  fail "Ctrl+Z did not bring the thin ECG trace back ($(ecg_share 213 0 0), was $thin)"

# The titles as the view shows them: the right end of the title's ink in a band's title strip
# (band 1 from the plot's top, band 2 from just below the line between them), and the title
# edited in the grid reaches the view.
title_end() {
  xs_grab
  python3 - "$xs_tmp/screen.xwd" "$1" "$plot_left" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
h = struct.unpack('>25I', data[:100])
size, width, height, line, colours = h[0], h[4], h[5], h[12], h[19]
top, left = int(sys.argv[2]), int(sys.argv[3])
pixels = data[size + colours * 12:]
end = 0
for xx in range(left, left + 348):
    for yy in range(top, top + 14):
        o = yy * line + 4 * xx
        if max(pixels[o], pixels[o + 1], pixels[o + 2]) < 120:
            end = xx
            break
print(end)
PY
}
first=$(title_end $((plot_top + 1)))
second=$(title_end $((plot_split + 3)))
[ "$first" -ge 100 ] && [ "$second" -ge 150 ] ||
  fail "the view shows no channel titles in their strips ($first $second)"
# By mouse: a click on the second title opens its edit box with the caret in it; Shift+Home
# selects the old title and typing replaces it.
xdotool windowactivate --sync "$xs_main" 2>/dev/null
xs_keys ctrl+y
dialog=$(xs_window '^Channel Settings$' 10) || fail "Ctrl+Y showed no Channel Settings dialog"
sleep 0.5
read -r x y _ <<<"$(xs_geometry "$dialog")"
xs_click $((x + 200)) $((y + 82))
# The click puts the caret at the text's end; Shift+Home takes the whole old title.
xs_keys End shift+Home
xs_type "Breath"
sleep 0.6
xs_shot "$xs_tmp/channelsettings-editing.png"
read -r _ dark _ <<<"$(xs_probe $((x + 70)) $((y + 76)) 60 12)"
[ "$dark" -ge 20 ] || fail "the typed title is not in the edit box ($dark)"
xs_click $((x + 904)) $((y + 422))
xs_gone '^Channel Settings$' 10 || fail "OK did not close Channel Settings"
wait_for eval '[ "$(title_end $((plot_split + 3)))" -lt $((second - 20)) ]' ||
  fail "the view kept the old title after OK ($(title_end $((plot_split + 3))), was $second)"
renamed=$(title_end $((plot_split + 3)))
xdotool windowactivate --sync "$xs_main" 2>/dev/null
xs_keys ctrl+z
wait_for eval '[ "$(title_end $((plot_split + 3)))" -ge $((second - 2)) ]' ||
  fail "Ctrl+Z did not bring the old title back ($(title_end $((plot_split + 3))))"
# The first title by click and keys: typing replaces the selected title, Tab commits it
# (moving on to the next cell), and OK confirms.
xdotool windowactivate --sync "$xs_main" 2>/dev/null
xs_keys ctrl+y
dialog=$(xs_window '^Channel Settings$' 10) || fail "Ctrl+Y showed no Channel Settings dialog"
sleep 0.5
read -r x y _ <<<"$(xs_geometry "$dialog")"
xs_click $((x + 200)) $((y + 64))
xs_keys End shift+Home
xs_type "Heart"
xs_keys Tab
sleep 0.3
xs_click $((x + 904)) $((y + 422))
xs_gone '^Channel Settings$' 10 || fail "OK did not close Channel Settings"
wait_for eval '[ "$(title_end $((plot_top + 1)))" -ne "$first" ]' || fail "the view kept the first title"
heart=$(title_end $((plot_top + 1)))
# Save As and a new start: the saved file holds the title once, and the view shows it.
main_click "${file_title[@]}"
xs_menu 5 >/dev/null || fail "clicking File opened no menu"
xs_click "${save_as_item[@]}"
xs_window '^Save As$' 10 >/dev/null || fail "File > Save As showed no dialog"
sleep 0.3
xs_type "$docs/titled.zeltvo"
xs_keys Return
xs_gone '^Save As$' 10 || fail "the Save As dialog did not close"
wait_for test -s "$docs/titled.zeltvo" || fail "Save As wrote no file"
file_has "$docs/titled.zeltvo" Heart || fail "the saved file lacks the new title"
file_has "$docs/titled.zeltvo" HeartHeart && fail "the saved file holds the title twice"
file_has "$docs/titled.zeltvo" ECGHeart && fail "the typed title was appended to the old one"
xdotool windowactivate --sync "$xs_main" 2>/dev/null
xs_keys alt+F4
xs_wait_exit 100 || fail "the program did not close after the save"
status=$xs_status
rm -f "$XDG_STATE_HOME"/Quorvane/*/*/ZELTrevoBootLog*
xs_program "$docs/titled.zeltvo"
wait_for_traces || fail "the saved file did not show its traces"
trace_window || fail "no document window on the screen after the new start"
[ "$(title_end $((plot_top + 1)))" -eq "$heart" ] || fail "the reopened file shows another title ($(title_end $((plot_top + 1))), was $heart)"
