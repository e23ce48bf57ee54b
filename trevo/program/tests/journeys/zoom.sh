# Journey "zoom", sourced by journeys_xvfb.sh:
# a selection dragged over the traces, then Window > Zoom View shows its traces in the zoom
# view; Ctrl+P there shows the zoom view's page layout dialog; a click on its Stacked Mode
# button comes back to that view: the button is drawn down and Overlay Mode up; Find of
# "End of file" makes the selection a point at the data's end: the zoom view then shows no
# pane, its pane area all light grey with no trace in it
xs_program "$docs/ecg.zeltvo"
wait_for_traces || fail "the recording was not shown"
# The zoom view's pane, where it opens over the trace view.
pane=(140 190 900 390)
# The trace view draws the first channel in its red too: the zoom view's traces change the
# pane's share of red.
xs_grab
before=$(ink "${pane[@]}" red)
xs_drag 300 250 500 250
# Z, the mnemonic of Zoom View in the Window menu.
xs_keys alt+w
xs_menu 5 >/dev/null || fail "Alt+W opened no menu"
xs_keys z
shown=0
for _ in $(seq 1 30); do
  xs_grab
  shown=$(ink "${pane[@]}" red)
  [ "$shown" -gt 0 ] && [ "$shown" -ne "$before" ] && break
  sleep 0.2
done
[ "$shown" -gt 0 ] && [ "$shown" -ne "$before" ] ||
  fail "Window > Zoom View showed no traces of the selection"
# Ctrl+P with the zoom view focused takes the zoom view's print path: its page layout
# dialog, not the trace view's print dialog.
xs_keys ctrl+p
xs_shown '^Page Layout$' "Ctrl+P in the zoom view" 10 >/dev/null
! xs_window '^Print$' 1 >/dev/null || fail "Ctrl+P in the zoom view took the trace view's print path"
xs_keys Escape
xs_gone '^Page Layout$' 10 || fail "Escape did not close the page layout dialog"
# The mode buttons of the zoom view's toolbar: a button drawn down has the dark grey
# (105, 105, 105) along its top edge, one drawn up has white there.
overlay=(102 146 66 1)
stacked=(177 146 66 1)
down() { xs_grab; [ "$(xs_colour_share "$@" 105 105 105)" -gt 500 ]; }
down "${overlay[@]}" || fail "the zoom view did not open in overlay mode"
down "${stacked[@]}" && fail "Stacked Mode was drawn down before it was chosen"
xs_click 209 158
for _ in $(seq 1 30); do
  down "${stacked[@]}" && break
  sleep 0.2
done
down "${stacked[@]}" || fail "a click on Stacked Mode did not reach the zoom view"
down "${overlay[@]}" && fail "Overlay Mode stayed down in stacked mode"
[ "$(ink "${pane[@]}" red)" -gt 0 ] || fail "the zoom view showed no traces in stacked mode"
# Go > End of file: the selection is a point, no span to zoom into.
xdotool windowactivate --sync "$xs_main" 2>/dev/null
xs_keys alt+c
xs_menu 5 >/dev/null || fail "Alt+C opened no menu"
xs_keys f
xs_shown '^Find and Select$' "Commands > Find..." 10 "$xs_main" >/dev/null
sleep 0.3
xs_keys Tab Tab Home Down
sleep 0.3
xs_keys Return
xs_gone '^Find and Select$' 10 || fail "Find did not close the Find and Select dialog"
grey_pane() {
  xs_grab
  [ "$(xs_colour_share "${pane[@]}" 192 192 192)" -ge 950 ] && [ "$(ink "${pane[@]}" red)" -eq 0 ]
}
wait_for grey_pane ||
  fail "after End of file the zoom view's pane is not empty light grey ($(xs_colour_share "${pane[@]}" 192 192 192), red $(ink "${pane[@]}" red))"
