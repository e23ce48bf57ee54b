# Journey "zoom", sourced by journeys_xvfb.sh:
# a selection dragged over the traces, then Window > Zoom View shows its traces in the zoom
# view; Ctrl+P there shows the zoom view's page layout dialog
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
