# Journey "channelsettings", sourced by journeys_xvfb.sh:
# Ctrl+Y opens the Channel Settings dialog, its grid showing the recording's channels;
# Escape and OK close it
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
