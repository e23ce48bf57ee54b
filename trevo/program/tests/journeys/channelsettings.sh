# Journey "channelsettings", sourced by journeys_xvfb.sh:
# Ctrl+Y opens the Channel Settings dialog (drawn where its template places it, near the main
# window's corner, not centred), its grid showing the recording's channels;
# Escape and OK close it; a click on the first channel's Color cell and on a colour of its
# popup, then OK, draws that channel's trace in the new colour, and Ctrl+Z takes it back;
# a click on a title cell opens its editor and typing goes there
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"
xdotool windowactivate --sync "$xs_main" 2>/dev/null
xs_keys ctrl+y
dialog=$(xs_shown '^Channel Settings$' "Ctrl+Y" 10) || exit 1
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
xs_shown '^Channel Settings$' "Setup > Channel Settings" 10 >/dev/null
sleep 0.3
xs_keys Return
xs_gone '^Channel Settings$' 10 || fail "Return did not close Channel Settings"
wait_for_traces || fail "the traces went after OK"

# The share of the ECG band's pixels in a colour "r g b".
ecg_share() { xs_grab; xs_colour_share 70 120 950 230 "$@"; }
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
