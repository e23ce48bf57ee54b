# Journey "setselection", sourced by journeys_xvfb.sh:
# Commands > Set Selection... opens "Set Selection - ecg.zeltvo"; with "As seconds" checked
# (Alt+A) the start and end typed as 1 and 3 seconds (Alt+S, Alt+E) become the recording's
# selection after the pause; Escape closes the dialog and keeps the selection; opened again,
# the recording's "As seconds" is kept: the start copied from its field reads 1 s as seconds;
# opened a third time and left open, the quit closes the recording under it and the program
# ends cleanly
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"
open_set_selection() {
  xdotool windowactivate --sync "$xs_main" 2>/dev/null
  xs_keys alt+c
  xs_menu 5 >/dev/null || fail "Alt+C opened no menu"
  xs_keys s
  xs_shown '^Set Selection - ecg' "Commands > Set Selection..." 10 >/dev/null
  sleep 0.5
}
# The span from 1 s to 3 s in the second channel's plot (1 s at x 163, 3 s at x 345), left of
# the dialog centred on the main window.
span_selected() {
  xs_grab
  [ "$(xs_colour_share 180 380 150 60 204 228 255)" -ge 300 ]
}
open_set_selection
selection_shown && fail "a selection was shown before any was typed"
xs_keys alt+a
xs_keys alt+s shift+Home
xs_type 1
xs_keys alt+e shift+Home
xs_type 3
sleep 2
wait_for span_selected || fail "the typed start and end did not select 1 s to 3 s"
xs_keys Escape
xs_gone '^Set Selection - ' 10 || fail "Escape did not close the Set Selection dialog"
sleep 0.3
span_selected || fail "closing the dialog lost the selection"
open_set_selection
xs_keys alt+s shift+Home ctrl+c
request_text "$xs_tmp/start.txt"
wait "$reader"
start=$(tr -d '\r\n' <"$xs_tmp/start.txt")
[[ "$start" == 1* && "$start" != *:* ]] ||
  fail "opened again, the start field did not show seconds (\"$start\")"
xs_keys Escape
xs_gone '^Set Selection - ' 10 || fail "Escape did not close the Set Selection dialog again"
open_set_selection
span_selected || fail "opened a third time, the selection was no longer shown"
# The quit below closes the recording with the dialog still open.
